import { describe, expect, it, vi } from "vitest";
import { CredentialBook } from "./credentials";
import { createProfileClient } from "./profiles";
import { createProfileFiles } from "./profileFiles";
import { MemoryStore } from "./storage";

function outside(store = new MemoryStore(), now = 1000) {
  const book = new CredentialBook();
  const client = createProfileClient({
    native: { inShell: () => false, invoke: vi.fn() as never },
    storage: () => store,
    credentials: book,
    now: () => now++,
    random: () => 0.5,
  });
  return { client, store, book };
}

function inside(replies: Record<string, unknown>) {
  const book = new CredentialBook();
  const invoke = vi.fn(async (cmd: string) => {
    const r = replies[cmd];
    if (r instanceof Error) throw r.message;
    return r;
  });
  const client = createProfileClient({ native: { inShell: () => true, invoke: invoke as never }, credentials: book });
  return { client, invoke, book };
}

const index = (store: MemoryStore) => JSON.parse(store.getItem("hub_sessions_v2") ?? "null");

describe("profile client outside the shell", () => {
  it("migrates the single-account key and writes the index back", async () => {
    const store = new MemoryStore();
    store.setItem("hub_config_v1", JSON.stringify({ serverUrl: "http://h", token: "t", username: "bob" }));
    const { client } = outside(store);
    expect(await client.loadConfig()).toEqual({ serverUrl: "http://h", token: "t", username: "bob" });
    expect(index(store)).toMatchObject({ v: 2, active: "legacy", sessions: [{ id: "legacy", serverUrl: "http://h" }] });
  });

  it("saves the same account (case and trailing slash aside) in place", async () => {
    const { client, store, book } = outside();
    const first = await client.saveConfig({ serverUrl: "http://h", token: "t1", username: "bob" });
    const second = await client.saveConfig({ serverUrl: "HTTP://H/", token: "t2", username: "bob" });
    await client.saveConfig({ serverUrl: "http://h", token: "t3", username: "eve" });
    expect(second.profileId).toBe(first.profileId);
    expect(first.profileId).toMatch(/^m-[0-9a-z]+$/);
    expect(index(store).sessions.map((s: { username: string }) => s.username)).toEqual(["bob", "eve"]);
    expect(book.isCurrentProfileCredential(first.profileId as string, "t2")).toBe(true);
    expect(JSON.parse(store.getItem(`hub_session_${first.profileId}`) as string).token).toBe("t2");
  });

  it("reads an index whose active entry was dropped with the first remaining one active", async () => {
    const store = new MemoryStore();
    store.setItem(
      "hub_sessions_v2",
      JSON.stringify({ v: 2, active: "gone", sessions: [{ id: "", serverUrl: "x" }, { id: "a", serverUrl: "http://a" }, { id: "gone" }] }),
    );
    store.setItem("hub_session_a", JSON.stringify({ serverUrl: "http://a", token: "ta" }));
    const { client } = outside(store);
    expect((await client.listHubProfiles()).active_profile_id).toBe("a");
    expect(await client.loadConfig()).toEqual({ serverUrl: "http://a", token: "ta", profileId: "a" });
  });

  it.each([
    ["unknown id", "zzz", "saved account not found"],
    ["unparsable stored config", "a", "saved account is invalid"],
  ])("switching to an %s fails", async (_name, id, text) => {
    const store = new MemoryStore();
    store.setItem("hub_sessions_v2", JSON.stringify({ v: 2, active: "a", sessions: [{ id: "a", serverUrl: "http://a" }] }));
    store.setItem("hub_session_a", "{not json");
    await expect(outside(store).client.switchHubProfile(id)).rejects.toBe(text);
  });

  it("removing the active account falls back to the first remaining one", async () => {
    const { client, store } = outside();
    const a = await client.saveConfig({ serverUrl: "http://a", token: "1" });
    const b = await client.saveConfig({ serverUrl: "http://b", token: "2" });
    await client.removeHubProfile(b.profileId as string);
    expect(index(store).active).toBe(a.profileId);
    expect(store.getItem(`hub_session_${b.profileId}`)).toBeNull();
  });

  it("never loads per-window profiles", async () => {
    await expect(outside().client.loadHubProfile("a")).rejects.toBe("per-window profiles are currently available on desktop");
  });
});

describe("profile client inside the shell", () => {
  it.each([
    ["a valid session", '{"serverUrl":"http://h","token":"native","profileId":"p"}', "native"],
    ["JSON without a token", '{"serverUrl":"http://h"}', "given"],
  ])("saveConfig with %s accepts the resulting token", async (_name, reply, token) => {
    const { client, invoke, book } = inside({ save_desktop_profile: reply });
    const result = await client.saveConfig({ serverUrl: "http://h", token: "given", profileId: "p" });
    expect(result.token).toBe(token);
    expect(book.isCurrentProfileCredential("p", token)).toBe(true);
    expect(invoke).toHaveBeenCalledWith("save_desktop_profile", {
      sessionJson: JSON.stringify({ serverUrl: "http://h", token: "given", profileId: "p" }),
    });
  });

  it("fails a save whose reply is not JSON", async () => {
    await expect(inside({ save_desktop_profile: "oops" }).client.saveConfig({ serverUrl: "h", token: "t" })).rejects.toThrow(
      SyntaxError,
    );
  });

  it("passes command errors through unchanged and reports unusable profiles as invalid", async () => {
    const { client } = inside({ load_desktop_profile: new Error("profile not found"), switch_desktop_profile: "x" });
    await expect(client.loadHubProfile("p")).rejects.toBe("profile not found");
    await expect(client.switchHubProfile("p")).rejects.toBe("saved profile is invalid");
  });

  it("reads the profile list from JSON text with defaults", async () => {
    const { client } = inside({ list_desktop_profiles: JSON.stringify({ active_profile_id: 3, profiles: {} }) });
    expect(await client.listHubProfiles()).toEqual({ schema_version: 1, active_profile_id: null, profiles: [] });
  });

  // expected token / revision / what happens while loading → result, whether the flag was stored, accepted token
  it.each([
    ["no expectations", undefined, undefined, () => {}, true, true, undefined],
    ["revision moved before", undefined, 0, (b: CredentialBook) => b.reportProfileUnauthorized("p"), false, false, undefined],
    ["expected token differs from stored", "old", undefined, () => {}, false, false, "stored"],
    ["expected token matches", "stored", 0, () => {}, true, true, "stored"],
  ] as const)("markHubProfileRequiresReauth: %s", async (_n, token, revision, before, result, stored, accepted) => {
    const { client, invoke, book } = inside({
      load_desktop_profile: JSON.stringify({ serverUrl: "http://h", token: "stored", profileId: "p" }),
      mark_desktop_profile_requires_reauth: null,
    });
    before(book);
    expect(await client.markHubProfileRequiresReauth("p", true, token, revision)).toBe(result);
    expect(invoke.mock.calls.some((c) => c[0] === "mark_desktop_profile_requires_reauth")).toBe(stored);
    if (accepted) expect(book.isCurrentProfileCredential("p", accepted)).toBe(true);
  });

  it("refuses the flag when the revision moves while the saved profile loads", async () => {
    const book = new CredentialBook();
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd === "load_desktop_profile") {
        book.reportProfileUnauthorized("p");
        return JSON.stringify({ serverUrl: "h", token: "t" });
      }
      return null;
    });
    const client = createProfileClient({ native: { inShell: () => true, invoke: invoke as never }, credentials: book });
    expect(await client.markHubProfileRequiresReauth("p", true, "t", 0)).toBe(false);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it("keeps the network chosen at sign-in", async () => {
    const { client, invoke } = inside({});
    await client.persistProfileNetworkId({ serverUrl: "h", token: "t", profileId: "p" }, "n2");
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe("per-profile files", () => {
  const files = (reply: unknown) => {
    const invoke = vi.fn(async () => {
      if (reply instanceof Error) throw reply.message;
      return reply;
    });
    return { files: createProfileFiles({ inShell: () => true, invoke: invoke as never }), invoke };
  };

  it.each([
    ["windows.json with junk entries", "loadDetachedChatWindows", '[{"alias":" "},3,{"alias":"a","context":1}]', [{ alias: "a", context: 1 }]],
    ["malformed windows.json", "loadDetachedChatWindows", "{oops", []],
    ["missing outbox", "loadOutbox", null, []],
    ["avatars as an array", "loadLocalAvatars", "[1]", {}],
    ["sessions cache as an object", "loadSessionsCache", "{}", null],
    ["a failing read", "loadForwardOperations", new Error("io"), []],
  ] as const)("a load of %s", async (_n, fn, reply, expected) => {
    expect(await (files(reply).files[fn] as (id: string) => Promise<unknown>)("p")).toEqual(expected);
  });

  it("swallows save failures except for forward operations", async () => {
    const { files: f } = files(new Error("disk full"));
    await expect(f.saveOutbox([1], "p")).resolves.toBeUndefined();
    await expect(f.saveForwardOperations([1], "p")).rejects.toBe("disk full");
  });

  it("writes compact JSON under the profile and nothing without a profile id", async () => {
    const { files: f, invoke } = files(null);
    await f.saveLocalAvatars({ a: "x" }, undefined);
    await f.saveLocalAvatars({ a: "x" }, "p");
    expect(invoke.mock.calls).toEqual([
      ["write_desktop_profile_file", { profileId: "p", relativePath: "preferences/avatars.json", contents: '{"a":"x"}' }],
    ]);
  });
});
