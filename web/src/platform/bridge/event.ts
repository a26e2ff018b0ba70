import { FrameworkCommand } from "./commands";
import { invoke } from "./invoke";
import { desktopShell } from "./shell";

export interface ShellEvent<T> {
  event: string;
  payload: T;
}
export type EventHandler<T> = (event: ShellEvent<T>) => void;
export type Unlisten = () => void;

// One handler map per page: the native side hears "listen" for a name's
// first handler and "unlisten" after its last, and delivers only what is
// listened to.
export class EventHub {
  private readonly handlers = new Map<string, Set<EventHandler<unknown>>>();
  private detach: (() => void) | null = null;

  constructor(
    private readonly scope: object = globalThis,
    private readonly call: typeof invoke = invoke,
  ) {}

  async listen<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    this.attach();
    let set = this.handlers.get(event);
    const first = !set;
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    set.add(handler as EventHandler<unknown>);
    if (first) await this.call(FrameworkCommand.eventListen, { event }, this.scope);
    let done = false;
    return () => {
      if (done) return;
      done = true;
      const current = this.handlers.get(event);
      if (!current) return;
      current.delete(handler as EventHandler<unknown>);
      if (current.size === 0) {
        this.handlers.delete(event);
        void this.call(FrameworkCommand.eventUnlisten, { event }, this.scope).catch(() => {});
      }
    };
  }

  async once<T>(event: string, handler: EventHandler<T>): Promise<Unlisten> {
    const unlisten = await this.listen<T>(event, (e) => {
      unlisten();
      handler(e);
    });
    return unlisten;
  }

  emit(event: string, payload?: unknown): Promise<void> {
    return this.call(FrameworkCommand.eventEmit, { event, payload: payload ?? null }, this.scope);
  }

  emitTo(target: string, event: string, payload?: unknown): Promise<void> {
    return this.call(FrameworkCommand.eventEmitTo, { target, event, payload: payload ?? null }, this.scope);
  }

  private attach(): void {
    if (this.detach) return;
    const shell = desktopShell(this.scope);
    if (!shell) return;
    this.detach = shell.subscribe((name, payload) => {
      for (const handler of [...(this.handlers.get(name) ?? [])]) handler({ event: name, payload });
    });
  }
}

export const event = new EventHub();
