import { afterEach, describe, expect, it, vi } from "vitest";
import { adoptCall, endParkedCall, handoverKey, hasParkedCall, HANDOVER_GRACE_MS, parkCall } from "./callHandover";

const target = { alias: "writer", serverUrl: "http://hub/", profileId: "p1", username: "ann", networkId: "n1", token: "tok" };
const key = handoverKey(target);

function clock() {
  const timers = new Map<number, () => void>();
  let id = 0;
  return {
    setTimeout: (fn: () => void) => (timers.set(++id, fn), id),
    clearTimeout: (h: unknown) => void timers.delete(h as number),
    fire: () => [...timers.values()].forEach((fn) => fn()),
    pending: () => timers.size,
  };
}

afterEach(() => endParkedCall());

describe("call hand-over", () => {
  it("the rebuilt screen of the same conversation takes the call over, and the grace timer is dropped", () => {
    const c = clock();
    const end = vi.fn();
    parkCall(key, "node1", { id: "call" }, end, c);
    expect(adoptCall(handoverKey({ ...target, serverUrl: "http://hub" }), "node1")).toEqual({ call: { id: "call" }, nodeId: "node1" });
    expect(c.pending()).toBe(0);
    expect(end).not.toHaveBeenCalled();
    expect(hasParkedCall()).toBe(false);
  });

  it.each([
    ["another alias", { alias: "reader" }, undefined],
    ["another server", { serverUrl: "http://other" }, undefined],
    ["another profile", { profileId: "p2" }, undefined],
    ["another user", { username: "bob" }, undefined],
    ["another network", { networkId: "n2" }, undefined],
    ["another token", { token: "tok2" }, undefined],
    ["another node", {}, "node2"],
  ])("a screen of %s does not get it", (_name, change, node) => {
    const c = clock();
    parkCall(key, "node1", {}, () => {}, c);
    expect(adoptCall(handoverKey({ ...target, ...change }), node)).toBeNull();
    expect(hasParkedCall()).toBe(true);
  });

  it(`a call nobody takes over within ${HANDOVER_GRACE_MS} ms ends`, () => {
    const c = clock();
    const end = vi.fn();
    parkCall(key, "node1", {}, end, c);
    c.fire();
    expect(end).toHaveBeenCalledTimes(1);
    expect(adoptCall(key)).toBeNull();
  });

  it("parking a second call ends the first", () => {
    const c = clock();
    const first = vi.fn();
    parkCall(key, "node1", "a", first, c);
    parkCall(key, "node1", "b", () => {}, c);
    expect(first).toHaveBeenCalledTimes(1);
    expect(adoptCall<string>(key)?.call).toBe("b");
  });
});
