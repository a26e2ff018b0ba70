import { describe, expect, it, vi } from "vitest";
import { EventHub } from "./event";

function fakeShell() {
  const subscribers: Array<(name: string, payload: unknown) => void> = [];
  return {
    scope: {
      __RAVO_SHELL__: {
        token: "t",
        label: "main",
        subscribe(fn: (name: string, payload: unknown) => void) {
          subscribers.push(fn);
          return () => {};
        },
      },
    },
    deliver: (name: string, payload: unknown) => subscribers.forEach((fn) => fn(name, payload)),
  };
}

describe("EventHub", () => {
  it("tells the native side only about the first listen and the last unlisten", async () => {
    const { scope, deliver } = fakeShell();
    const call = vi.fn(async () => null);
    const hub = new EventHub(scope, call as never);
    const a = vi.fn();
    const b = vi.fn();
    const offA = await hub.listen("tick", a);
    const offB = await hub.listen("tick", b);
    deliver("tick", 1);
    deliver("other", 2);
    expect(a).toHaveBeenCalledWith({ event: "tick", payload: 1 });
    expect(b).toHaveBeenCalledTimes(1);
    offA();
    offA();
    offB();
    expect(call.mock.calls.map((c) => (c as unknown[])[0])).toEqual(["plugin:event|listen", "plugin:event|unlisten"]);
  });

  it("once removes its handler after the first event", async () => {
    const { scope, deliver } = fakeShell();
    const call = vi.fn(async () => null);
    const hub = new EventHub(scope, call as never);
    const h = vi.fn();
    await hub.once("ready", h);
    deliver("ready", "a");
    deliver("ready", "b");
    expect(h).toHaveBeenCalledTimes(1);
    expect(call).toHaveBeenLastCalledWith("plugin:event|unlisten", { event: "ready" }, scope);
  });
});
