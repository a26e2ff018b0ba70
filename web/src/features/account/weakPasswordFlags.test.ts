// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { KeyValueStore } from "#/platform/storage";
import { createWeakPasswordFlags, WEAK_PASSWORD_KEY, weakFlagKey } from "./weakPasswordFlags";

function memory(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  const store: KeyValueStore & { writes: number } = {
    writes: 0,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => {
      store.writes += 1;
      data.set(k, v);
    },
    removeItem: (k) => void data.delete(k),
  };
  return { store, data };
}

describe("flag keys", () => {
  it.each([
    [{ serverUrl: " HTTP://Hub.Example:9999/ ", username: " alice " }, "http://hub.example:9999\u0000alice"],
    [{ serverUrl: "http://hub//", username: "Bob" }, "http://hub\u0000Bob"],
    [{ serverUrl: "http://hub", username: "  " }, null],
    [{ serverUrl: "", username: "alice" }, null],
    [{ serverUrl: "http://hub" }, null],
  ])("%j → %j", (cfg, key) => {
    expect(weakFlagKey(cfg)).toBe(key);
  });
});

describe("weak-password flags", () => {
  const alice = { serverUrl: "http://hub/", username: "alice" };
  const aliceAgain = { serverUrl: "HTTP://HUB", username: "alice " };

  it("set at a flagged sign-in, removed by a plain one, written only on a change", () => {
    const { store, data } = memory();
    const flags = createWeakPasswordFlags(() => store);
    const heard = vi.fn();
    flags.subscribe(heard);
    flags.recordLogin(alice, true);
    expect(flags.isFlagged(aliceAgain)).toBe(true);
    expect(JSON.parse(data.get(WEAK_PASSWORD_KEY)!)).toEqual(["http://hub\u0000alice"]);
    flags.recordLogin(aliceAgain, true);
    expect(store.writes).toBe(1);
    flags.recordLogin(alice, false);
    expect(flags.isFlagged(alice)).toBe(false);
    expect(store.writes).toBe(2);
    expect(heard).toHaveBeenCalledTimes(2);
  });

  it("hydrates before its first change, so other accounts' flags survive", () => {
    const { store, data } = memory({ [WEAK_PASSWORD_KEY]: JSON.stringify(["http://other\u0000bob"]) });
    const flags = createWeakPasswordFlags(() => store);
    flags.recordLogin(alice, true);
    expect(JSON.parse(data.get(WEAK_PASSWORD_KEY)!)).toEqual(["http://other\u0000bob", "http://hub\u0000alice"]);
    flags.clear(alice);
    expect(JSON.parse(data.get(WEAK_PASSWORD_KEY)!)).toEqual(["http://other\u0000bob"]);
  });

  it.each([["not json"], ['{"a":1}'], ["[1, null]"]])("reads %j as no flags", (stored) => {
    const { store } = memory({ [WEAK_PASSWORD_KEY]: stored });
    expect(createWeakPasswordFlags(() => store).isFlagged(alice)).toBe(false);
  });

  it("re-hydrates another window's change and tells listeners only when it differs", () => {
    const { store, data } = memory();
    const flags = createWeakPasswordFlags(() => store);
    const heard = vi.fn();
    flags.subscribe(heard);
    flags.hydrate();
    expect(heard).not.toHaveBeenCalled();
    data.set(WEAK_PASSWORD_KEY, JSON.stringify(["http://hub\u0000alice"]));
    const before = flags.snapshot();
    flags.hydrate();
    expect(flags.isFlagged(alice)).toBe(true);
    expect(flags.snapshot()).not.toBe(before);
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it("ignores a failing write and accounts without a key", () => {
    const store: KeyValueStore = {
      getItem: () => null,
      setItem: () => {
        throw new Error("quota");
      },
      removeItem: () => {},
    };
    const flags = createWeakPasswordFlags(() => store);
    expect(() => flags.recordLogin(alice, true)).not.toThrow();
    expect(flags.isFlagged(alice)).toBe(true);
    flags.recordLogin({ serverUrl: "http://hub", username: "" }, true);
    expect(flags.isFlagged({ serverUrl: "http://hub", username: "" })).toBe(false);
  });
});
