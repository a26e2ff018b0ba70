import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference, t } from "#/i18n/translate";
import type { ManagedSnapshotRead } from "#/hub/providers/managed";
import { applyChoices, buildApiKeyWrite, buildApplyWrite, buildChatGptWrite, buildCollectWrite, chatGptAuthList, EMPTY_API_KEY_FORM, parseChatGptModelIds } from "./providerForms";
import { refreshManagedProviders } from "#/hub/providers/managed";
import type { ProviderRpcResult } from "#/hub/providers/rpc";
import { readSnapshotUntilReady, rescanThenRead, runProviderWrite, SNAPSHOT_WAIT_MS, waitForLogin, type LoginCheck } from "./providerRunners";
import { parseManagedSnapshot, snapshotCounts, type ManagedCredential, type ManagedSnapshot } from "./providerSnapshot";
import "./providerTexts";

beforeAll(() => setLanguagePreference("zh"));

const KEY = "sk-" + "a".repeat(32);

const snapshotOf = (doc: Record<string, unknown>): ManagedSnapshot => parseManagedSnapshot({ revision: 3, ...doc })!;

describe("the snapshot sanitiser", () => {
  const provider = (extra: Record<string, unknown>) => ({ id: "acme", label: "Acme", models: ["m1"], runtimes: [{ runtime: "codex-tui", credentials: [{ id: "main", kind: "api_key", present: true, baseUrl: "https://api.acme.test/v1", models: ["m1"] }] }], ...extra });
  it.each([
    ["a key-looking label falls back to the id", provider({ label: KEY }), (s: ManagedSnapshot) => s.providers[0].label, "acme"],
    ["a key-looking model is dropped", provider({ models: ["m1", KEY] }), (s: ManagedSnapshot) => s.providers[0].models, ["m1"]],
    ["an address with user info is dropped", provider({ baseUrl: "https://u:p@api.acme.test/v1" }), (s: ManagedSnapshot) => s.providers[0].baseUrl, ""],
    ["an address of 301 characters is dropped", provider({ baseUrl: "https://h.test/" + "a".repeat(286) }), (s: ManagedSnapshot) => s.providers[0].baseUrl, ""],
    ["a key-looking id drops the provider", provider({ id: KEY }), (s: ManagedSnapshot) => s.providers.length, 0],
    ["a credential of an unknown kind is dropped", provider({ runtimes: [{ runtime: "codex-tui", credentials: [{ id: "x", kind: "password" }] }] }), (s: ManagedSnapshot) => s.providers[0].runtimes[0].credentials, []],
    ["a single bound credential reads as a list", provider({ runtimes: [{ runtime: "codex-tui", credential: { id: "hub_key", kind: "api_key", present: true } }] }), (s: ManagedSnapshot) => s.providers[0].runtimes[0].credentials.map((c) => c.id), ["hub_key"]],
  ])("%s", (_name, entry, pick, want) => {
    expect(pick(snapshotOf({ providers: [entry] }))).toEqual(want);
  });

  it("keeps a copied key out of every field, caps the lists and keeps the first of two same ids", () => {
    const many = Array.from({ length: 40 }, (_, i) => ({ id: `p${i}`, models: Array.from({ length: 70 }, (_, j) => `m${j}`) }));
    const s = snapshotOf({ providers: [{ id: "p0", label: "first" }, ...many, { id: "k", label: "k", secret: KEY }] });
    expect(s.providers).toHaveLength(32);
    expect(s.providers[0].label).toBe("first");
    expect(s.providers[1].models).toHaveLength(64);
    expect(JSON.stringify(s)).not.toContain(KEY);
  });

  it("tells a read-back without a scan from an empty scan, and an unknown discovery state from a known one", () => {
    expect(snapshotOf({}).inventory).toBeNull();
    expect(snapshotOf({ codex_inventory: { nodes: [] } }).inventory).toEqual({ scannedAt: null, nodes: [] });
    expect(snapshotOf({ discovery: { state: "weird" } }).discovery.state).toBe("unsupported");
    expect(snapshotOf({ discovery: { state: "limit", nodes: [{ alias: "x" }] } }).discovery).toEqual({ state: "limit", nodes: [] });
  });

  it("counts provider/runtime/model combinations with disabled entries", () => {
    const s = snapshotOf({
      providers: [
        { id: "a", enabled: false, models: ["m1", "m2"], runtimes: [{ runtime: "codex-tui", credentials: [{ id: "k", kind: "api_key" }] }] },
        { id: "b", runtimes: [{ runtime: "codex-tui", credentials: [{ id: "k1", kind: "api_key", models: ["x"] }, { id: "k2", kind: "api_key", models: ["x", "y"] }] }] },
      ],
    });
    expect(snapshotCounts(s)).toEqual({ providers: 2, enabled: 1, models: 4 });
  });
});

describe("the API-key write", () => {
  const stored = snapshotOf({ providers: [{ id: "acme", label: "Acme", runtimes: [{ runtime: "codex-tui", credentials: [{ id: "main", kind: "api_key", present: true, baseUrl: "https://api.acme.test/v1" }] }] }] });
  const form = { ...EMPTY_API_KEY_FORM, providerId: "acme", label: "Acme", authId: "main", baseUrl: "https://api.acme.test/v1", models: "m1，m2" };
  it.each([
    ["a blank key keeps the stored one at the same address", {}, { ok: true }],
    ["a blank key at another address must be typed again", { baseUrl: "https://other.test/v1" }, { field: "key", code: "key_reenter_endpoint_changed" }],
    ["a new credential needs a key", { authId: "second" }, { field: "key", code: "key_required" }],
    ["a key with a blank inside", { key: "sk-a b" }, { field: "key", code: "key_invalid_whitespace" }],
    ["an address with a query", { baseUrl: "https://api.acme.test/v1?x=1" }, { field: "baseUrl", code: "base_url_invalid" }],
    ["a repeated model", { models: "m1, m1" }, { field: "models", code: "models_duplicate" }],
    ["an id with a dot", { providerId: "a.b" }, { field: "providerId", code: "id_invalid" }],
  ])("%s", (_name, change, want) => {
    expect(buildApiKeyWrite({ ...form, ...change }, stored)).toMatchObject(want);
  });
  it("carries a typed key, trimmed, only in the credential of the request", () => {
    const built = buildApiKeyWrite({ ...form, key: `  ${KEY}\u200b ` }, stored);
    expect(built).toEqual({ ok: true, provider: { id: "acme", label: "Acme", enabled: true, runtime: "codex-tui", credential: { id: "main", kind: "api_key", baseUrl: "https://api.acme.test/v1", models: ["m1", "m2"], key: KEY } } });
  });
});

describe("the collection write", () => {
  const s = snapshotOf({
    codex_inventory: { nodes: [{ node_id: "n1", alias: "coder", auth_kind: "api_key", provider_id: "acme", model: "m1" }, { node_id: "n2", alias: "chat", auth_kind: "chatgpt", provider_id: "openai", model: "gpt-5" }] },
    providers: [{ id: "acme", runtimes: [{ runtime: "codex-tui", credentials: [{ id: "taken", kind: "api_key" }] }] }],
  });
  it.each([
    ["a bound API-key source", { sourceNodeId: "n1", providerId: "acme", authId: "fresh", label: "" }, { ok: true, provider: { id: "acme", label: "acme", runtime: "codex-tui", collect: { source_node_id: "n1", auth_id: "fresh" } } }],
    ["a ChatGPT source is not collectable", { sourceNodeId: "n2", providerId: "openai", authId: "x", label: "" }, { ok: false, field: "sourceNodeId", code: "source_required" }],
    ["an existing credential id is never replaced", { sourceNodeId: "n1", providerId: "acme", authId: "taken", label: "" }, { ok: false, field: "authId", code: "auth_exists" }],
  ])("%s", (_name, form, want) => {
    expect(buildCollectWrite(form, s)).toEqual(want);
  });
});

describe("the selection applied to a Codex node", () => {
  const s = snapshotOf({
    codex_inventory: { nodes: [{ node_id: "n1", alias: "coder" }] },
    providers: [
      { id: "acme", models: ["p1"], runtimes: [{ runtime: "codex-tui", credentials: [{ id: "k", kind: "api_key", present: true, models: ["m1"] }, { id: "gone", kind: "api_key", present: false }, { id: "wide", kind: "api_key", present: true }] }] },
      { id: "off", enabled: false, runtimes: [{ runtime: "codex-tui", credentials: [{ id: "k", kind: "api_key", present: true }] }] },
    ],
  });
  it("offers enabled providers, present credentials, and the credential's models or else the provider's", () => {
    expect(applyChoices(s, { nodeId: "", providerId: "acme", authId: "wide", model: "" })).toMatchObject({ providers: [{ id: "acme" }], credentials: [{ id: "k" }, { id: "wide" }], models: ["p1"] });
  });
  it.each([
    ["a complete selection", { nodeId: "n1", providerId: "acme", authId: "k", model: "m1" }, { node_id: "n1", provider_id: "acme", auth_id: "k", model: "m1" }],
    ["a model the credential does not offer", { nodeId: "n1", providerId: "acme", authId: "k", model: "p1" }, null],
    ["a credential without its key", { nodeId: "n1", providerId: "acme", authId: "gone", model: "p1" }, null],
    ["a disabled provider", { nodeId: "n1", providerId: "off", authId: "k", model: "p1" }, null],
    ["a node outside the scan", { nodeId: "n9", providerId: "acme", authId: "k", model: "m1" }, null],
  ])("%s", (_name, sel, want) => {
    expect(buildApplyWrite(s, sel)).toEqual(want);
  });
});

describe("ChatGPT accounts", () => {
  it.each([
    ["a，b\nc", { ok: true, ids: ["a", "b", "c"] }],
    ["gpt-5, gpt-5,\r\n", { ok: true, ids: ["gpt-5"] }],
    [".x", { ok: false, code: "models_invalid", bad: ".x" }],
    ["a b", { ok: false, code: "models_invalid", bad: "a b" }],
    [" ，\n", { ok: false, code: "models_required" }],
    [Array.from({ length: 201 }, (_, i) => `m${i}`).join(","), { ok: false, code: "models_too_many" }],
  ])("model ids %j", (text, want) => {
    expect(parseChatGptModelIds(text)).toEqual(want);
  });

  const cred = (id: string): ManagedCredential => ({ id, kind: "chatgpt", present: true, baseUrl: "", models: ["m"] });
  it("keeps the first 31 of 32 existing entries in order, drops one of the same id, and appends the new one", () => {
    const existing = Array.from({ length: 32 }, (_, i) => cred(`c${i}`));
    const list = chatGptAuthList(existing, "new", ["gpt-5"]);
    expect(list).toHaveLength(32);
    expect(list.slice(0, 31).map((e) => e.id)).toEqual(existing.slice(0, 31).map((c) => c.id));
    expect(list[31]).toEqual({ id: "new", account_id: "new", kind: "chatgpt", models: ["gpt-5"] });
    const again = chatGptAuthList([cred("a"), cred("same"), cred("b")], "same", ["x"]);
    expect(again.map((e) => e.id)).toEqual(["a", "b", "same"]);
  });
  it("keeps the provider's label, enabled flag and catalogue revision, defaulting the label to OpenAI", () => {
    const kept = snapshotOf({ providers: [{ id: "openai", label: "公司 OpenAI", enabled: false, catalog_revision: 7, runtimes: [] }] });
    expect(buildChatGptWrite(kept, "u", ["m"])).toMatchObject({ id: "openai", label: "公司 OpenAI", enabled: false, catalog_revision: 7 });
    expect(buildChatGptWrite(snapshotOf({}), "u", ["m"])).toMatchObject({ label: "OpenAI", enabled: true });
    expect(buildChatGptWrite(snapshotOf({}), "u", ["m"])).not.toHaveProperty("catalog_revision");
  });
});

// A fake clock: sleeps advance it, so waits run at once.
function clock() {
  let at = 0;
  return { now: () => at, sleep: (ms: number) => Promise.resolve(void (at += ms)), advance: (ms: number) => void (at += ms) };
}
const ready = (revision: number, providers: unknown[] = []): ManagedSnapshotRead => ({ kind: "ready", snapshot: { revision, providers }, receivedAt: null });

describe("the snapshot read and the write receipt", () => {
  it.each([
    ["pending until 20 s have passed is the time-out", [{ kind: "pending" }], "timeout"],
    ["pending, then ready", [{ kind: "pending" }, { kind: "pending" }, ready(1)], "ready"],
    ["a member's read is forbidden", [{ kind: "forbidden" }], "forbidden"],
    ["a failure before the 20 s is an error", [{ kind: "error" }], "error"],
  ] as Array<[string, ManagedSnapshotRead[], string]>)("%s", async (_name, answers, want) => {
    const c = clock();
    let i = 0;
    const view = await readSnapshotUntilReady({ ...c, read: async () => answers[Math.min(i++, answers.length - 1)] }, new AbortController().signal);
    expect(view.kind).toBe(want);
  });

  it("confirms an applied selection by the read-back's scan at the same revision", async () => {
    const c = clock();
    const applied = { kind: "ready", snapshot: { revision: 3, codex_inventory: { nodes: [{ node_id: "n1", alias: "a", model: "m1" }] } }, receivedAt: null } as const;
    const deps = { ...c, write: async () => ({ kind: "payload", value: { ok: true } }) as const, read: async () => applied };
    const on = (x: ManagedSnapshot) => x.inventory?.nodes[0]?.model === "m1";
    expect((await runProviderWrite(deps, 3, on, new AbortController().signal, false)).kind).toBe("saved");
    expect((await runProviderWrite(deps, 3, on, new AbortController().signal)).kind).toBe("unconfirmed");
  });

  it("reads a failure after the call's own 20 s timer as the time-out", async () => {
    const c = clock();
    const view = await readSnapshotUntilReady({ ...c, read: async () => (c.advance(SNAPSHOT_WAIT_MS), { kind: "error" }) }, new AbortController().signal);
    expect(view.kind).toBe("timeout");
  });

  const entry = { id: "acme", runtimes: [{ runtime: "codex-tui", credentials: [{ id: "collected", kind: "api_key", present: true }] }] };
  const has = (s: ManagedSnapshot) => s.providers.some((p) => p.id === "acme");
  it.each([
    ["the read-back shows the write", { kind: "payload", value: { ok: true } }, [ready(4, [entry])], "saved"],
    ["the read-back lacks the collected entry", { kind: "payload", value: { ok: true } }, [ready(4)], "unconfirmed"],
    ["the revision did not advance", { kind: "payload", value: { ok: true } }, [ready(3, [entry])], "unconfirmed"],
    ["a refused write", { kind: "error", code: "revision_conflict" }, [ready(4, [entry])], "unconfirmed"],
    ["a read-back that times out", { kind: "payload", value: { ok: true } }, [{ kind: "pending" }], "unconfirmed"],
  ] as const)("%s", async (_name, written, reads, want) => {
    const c = clock();
    let i = 0;
    const receipt = await runProviderWrite({ ...c, write: async () => written, read: async () => reads[Math.min(i++, reads.length - 1)] }, 3, has, new AbortController().signal);
    expect(receipt.kind).toBe(want);
    expect(t(`daemon.provider.receipt.${receipt.kind}`)).toBe(want === "saved" ? "Daemon 已确认保存；尚未应用到节点，也未验证模型调用。" : "尚未确认保存成功。请刷新读取实际配置后再操作；版本冲突或超时不会当作成功。");
  });
});

describe("the rescan behind 刷新配置", () => {
  it("asks the daemon for a rescan of its machine, without a revision and without following redirects", async () => {
    const sent: Array<{ body: unknown; noRedirect: boolean }> = [];
    const providerFetch = async (_url: string, init: RequestInit, noRedirect: boolean) => {
      sent.push({ body: JSON.parse(String(init.body)), noRedirect });
      return new Response(JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: JSON.stringify({ ok: true, revision: 3 }) }] } }), { status: 200 });
    };
    const r = await refreshManagedProviders({ serverUrl: "https://hub.test", token: "tok", networkId: "net1" } as never, "d1", null, { providerFetch });
    expect(r.kind).toBe("payload");
    expect(sent).toHaveLength(1);
    expect(sent[0].body).toMatchObject({ method: "tools/call", params: { name: "daemon_provider_snapshot", arguments: { action: "refresh", id: "d1", network_id: "net1" } } });
    expect((sent[0].body as { params: { arguments: Record<string, unknown> } }).params.arguments).not.toHaveProperty("revision");
    expect(sent[0].noRedirect).toBe(true);
  });

  // Whatever the rescan answers, the page reads again; only a rescan the
  // daemon took may stand as a fresh scan.
  it.each([
    ["the daemon takes it", { kind: "payload", value: { ok: true } }, [ready(2)], "ready", "confirmed"],
    ["an older daemon has no rescan", { kind: "unsupported" }, [ready(2)], "ready", "unconfirmed"],
    ["the answer is lost", { kind: "error" }, [{ kind: "pending" }, ready(2)], "ready", "unconfirmed"],
    ["taken, but the read-back never comes", { kind: "payload", value: { ok: true } }, [{ kind: "pending" }], "timeout", "confirmed"],
  ] as Array<[string, ProviderRpcResult, ManagedSnapshotRead[], string, string]>)("%s", async (_name, answer, reads, view, rescan) => {
    const c = clock();
    const order: string[] = [];
    let i = 0;
    const out = await rescanThenRead(
      {
        ...c,
        rescan: async () => (order.push("rescan"), answer),
        read: async () => (order.push("read"), reads[Math.min(i++, reads.length - 1)]),
      },
      new AbortController().signal,
    );
    expect(order[0]).toBe("rescan");
    expect(order.filter((x) => x === "rescan")).toHaveLength(1);
    expect(out.view.kind).toBe(view);
    expect(out.rescan).toBe(rescan);
  });
});

describe("the login wait", () => {
  it.each([
    ["completed on the third check", ["pending", "pending", "completed"], "completed", 3],
    ["still pending after 45 s: the last check at 45 s", ["pending"], "unconfirmed", 31],
    ["a failed check ends the wait", ["pending", "failed"], "unconfirmed", 2],
  ] as Array<[string, LoginCheck["kind"][], string, number]>)("%s", async (_name, answers, want, checks) => {
    const c = clock();
    let i = 0;
    const outcome = await waitForLogin({ ...c, check: async () => ({ kind: answers[Math.min(i++, answers.length - 1)] }) as LoginCheck }, new AbortController().signal);
    expect(outcome).toBe(want);
    expect(i).toBe(checks);
  });
});
