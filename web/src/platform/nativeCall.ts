import type { FrameworkCommandName, NativeCommandArgs, NativeCommandName } from "./generated/commands";

// The arguments of a call to the program: a command of the program's table
// with exactly the keys it reads (optional when it needs none), or a framework
// command with its own arguments. `Tail` is what the caller takes after them.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- "{} extends T" asks whether every key of T is optional
type TableCall<C extends NativeCommandName, Tail extends unknown[]> = {} extends NativeCommandArgs[C]
  ? [cmd: C, args?: NativeCommandArgs[C], ...tail: Tail]
  : [cmd: C, args: NativeCommandArgs[C], ...tail: Tail];

export type NativeCall<Tail extends unknown[] = []> =
  | { [C in NativeCommandName]: TableCall<C, Tail> }[NativeCommandName]
  | [cmd: FrameworkCommandName, args?: Record<string, unknown>, ...tail: Tail]
  // The http module's fetch takes the request as one raw frame.
  | [cmd: "plugin:http|fetch", args: Uint8Array, ...tail: Tail];
