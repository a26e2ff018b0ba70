// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { VOICE_CREDENTIALS_CHANGED_EVENT, VoiceCredentialStore } from "./voiceCredentials";

beforeEach(() => setLanguagePreference("zh"));

// A keychain of one entry behind stubbed native commands, and the window
// event bus the stores of several windows share.
function world(initial: string | null = null) {
  const keychain = { text: initial, loads: 0, saves: [] as string[], fail: null as string | null, gate: null as Promise<void> | null };
  const handlers = new Set<(e: { event: string; payload: unknown }) => void>();
  const emitted: unknown[] = [];
  const focus = new Set<() => void>();
  const invoke = (async (name: string, args?: { json?: string }) => {
    if (keychain.fail) throw new Error(keychain.fail);
    if (name === "load_voice_credentials") {
      keychain.loads += 1;
      const text = keychain.text;
      if (keychain.gate) await keychain.gate;
      return text;
    }
    if (name === "save_voice_credentials") {
      keychain.saves.push(args?.json ?? "");
      keychain.text = args?.json ?? null;
      return null;
    }
    if (name === "clear_voice_credentials") keychain.text = null;
    return null;
  }) as never;
  const store = (origin: string, inShell = true) =>
    new VoiceCredentialStore({
      inShell: () => inShell,
      invoke,
      origin,
      emit: async (event, payload) => {
        emitted.push({ event, payload });
        for (const h of [...handlers]) h({ event, payload });
      },
      listen: async (_name, handler) => {
        handlers.add(handler);
        return () => handlers.delete(handler);
      },
      onFocus: (h) => {
        focus.add(h);
        return () => focus.delete(h);
      },
    });
  return { keychain, emitted, store, focus, handlers };
}

describe("voice credentials", () => {
  it("caches what it read, and a save in another window drops the cache while its own does not", async () => {
    const w = world(JSON.stringify({ accessToken: "a1" }));
    const main = w.store("main-origin");
    const settings = w.store("settings-origin");
    main.subscribe(() => {});
    settings.subscribe(() => {});
    expect(await main.load()).toEqual({ accessToken: "a1" });
    expect(await settings.load()).toEqual({ accessToken: "a1" });
    expect(w.keychain.loads).toBe(2);

    expect(await settings.save({ accessToken: "a2" })).toEqual({ ok: true });
    // The event names only the page's origin.
    expect(w.emitted).toEqual([{ event: VOICE_CREDENTIALS_CHANGED_EVENT, payload: { origin: "settings-origin" } }]);
    expect(await settings.load()).toEqual({ accessToken: "a2" });
    expect(w.keychain.loads).toBe(2);
    expect(await main.load()).toEqual({ accessToken: "a2" });
    expect(w.keychain.loads).toBe(3);

    expect(await main.clear()).toEqual({ ok: true });
    expect(await settings.load()).toBeNull();
    expect(await main.load()).toBeNull();
  });

  it("does not cache a read that a change overtook", async () => {
    const w = world(JSON.stringify({ accessToken: "old" }));
    const store = w.store("o");
    let open: () => void = () => {};
    w.keychain.gate = new Promise((r) => (open = r));
    const reading = store.load();
    await store.save({ accessToken: "new" });
    w.keychain.gate = null;
    open();
    expect(await reading).toEqual({ accessToken: "old" });
    expect(await store.load()).toEqual({ accessToken: "new" });
  });

  it("reads again when its window gets the focus back, and stops listening after the last subscriber", async () => {
    const w = world(JSON.stringify({ accessToken: "a" }));
    const store = w.store("o");
    const off = store.subscribe(() => {});
    await store.load();
    for (const h of w.focus) h();
    await store.load();
    expect(w.keychain.loads).toBe(2);
    off();
    await Promise.resolve();
    expect(w.focus.size).toBe(0);
    expect(w.handlers.size).toBe(0);
  });

  it.each<[string, string | null, unknown]>([
    ["nothing stored", null, null],
    ["a broken text", "{not json", null],
    ["an array", "[1]", null],
  ])("reads %s as none", async (_name, text, expected) => {
    const w = world(text);
    expect(await w.store("o").load()).toEqual(expected);
    expect(w.keychain.saves).toEqual([]);
  });

  it("re-saves an old value once in the current form", async () => {
    const w = world(JSON.stringify({ secretKey: "legacy", appId: "x" }));
    const store = w.store("o");
    expect(await store.load()).toEqual({ appId: "x", accessToken: "legacy" });
    expect(await store.load()).toEqual({ appId: "x", accessToken: "legacy" });
    expect(w.keychain.saves).toEqual([JSON.stringify({ appId: "x", accessToken: "legacy" })]);
  });

  it("counts a locked keyring as none on read and shows its text on save", async () => {
    const w = world(JSON.stringify({ accessToken: "a" }));
    const store = w.store("o");
    w.keychain.fail = "Platform secure storage failure: the collection is locked";
    expect(await store.load()).toBeNull();
    expect(await store.save({ accessToken: "b" })).toEqual({ ok: false, error: "Platform secure storage failure: the collection is locked" });
    expect(w.emitted).toEqual([]);
  });

  it.each<[string, boolean, Record<string, unknown>, string]>([
    ["outside the desktop program", false, { accessToken: "a" }, "当前平台没有安全存储,不支持语音输入"],
    ["above 8192 bytes", true, { accessToken: "é".repeat(4096) }, "语音凭据超过 8KB 上限"],
  ])("refuses a save %s without touching the store", async (_name, inShell, value, error) => {
    const w = world();
    const store = w.store("o", inShell);
    expect(await store.save(value)).toEqual({ ok: false, error });
    expect(w.keychain.saves).toEqual([]);
    expect(store.kind()).toBe(inShell ? "keychain" : "unsupported");
  });
});
