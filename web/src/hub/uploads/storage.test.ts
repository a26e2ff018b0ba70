// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import type { HubConfig } from "#/hub/config";
import { setLanguagePreference } from "#/i18n/translate";
import { credentials } from "#/platform/credentials";
import { HubStorageStore, emptyStorageSnapshot, parseStorageReply, storageScopeKey, type HubStorageSnapshot } from "./storageConfig";
import { initialHubStorageForm, mergeHubStorageWrite, validStorageEndpoint, type HubStorageForm } from "./storageForm";

beforeEach(() => setLanguagePreference("zh"));

const cfg = (token = "tok_abcdefghijklmnopqrstuvwxyz", networkId = "net_1"): HubConfig =>
  ({ serverUrl: "https://hub.example/", token, networkId, profileId: "p1" }) as HubConfig;
const reply = (over: Record<string, unknown> = {}) => ({ ok: true, configured: true, enabled: true, source: "network", provider: "s3", bucket: "files", region: "us-east-1", max_file_bytes: 10485760, key_hint: "0001", ...over });

describe("storage settings replies", () => {
  it("keys the scope by Hub, network and the token's last 12 characters", () => {
    expect(storageScopeKey(cfg())).toBe("https://hub.example|net_1|opqrstuvwxyz");
  });

  it.each<[string, unknown, Partial<HubStorageSnapshot> | null]>([
    ["a configured store", reply(), { configured: true, enabled: true, source: "network", provider: "s3", maxFileBytes: 10485760, prefix: "ravo-files", revision: "master" }],
    ["an unknown source of a configured store", reply({ source: "elsewhere" }), { source: "network" }],
    ["an unknown source of no store", reply({ configured: false, source: "elsewhere" }), { source: "none", enabled: false }],
    ["an enabled flag without a store", reply({ configured: false }), { enabled: false }],
    ["an unknown provider", reply({ provider: "ftp" }), { provider: "s3" }],
    ["a limit below 1 MiB", reply({ max_file_bytes: 5 }), { maxFileBytes: 1048576 }],
    ["a limit above 500 MiB", reply({ max_file_bytes: 1e12 }), { maxFileBytes: 524288000 }],
    ["a vault that did not say", reply(), { vaultReady: true }],
    ["a vault not ready", reply({ vault_ready: false }), { vaultReady: false }],
    ["no ok", reply({ ok: false }), null],
    ["configured not a boolean", reply({ configured: "yes" }), null],
    ["no enabled", { ok: true, configured: false }, null],
  ])("%s", (_name, value, expected) => {
    const parsed = parseStorageReply(value, "scope");
    if (expected === null) expect(parsed).toBeNull();
    else expect(parsed).toMatchObject({ supported: true, loaded: true, scopeKey: "scope", ...expected });
  });
});

type Answer = { status: number; body?: unknown } | "throw" | Promise<{ status: number; body?: unknown }>;

function storeWith(answers: Answer[]) {
  const seen: Array<{ url: string; init: RequestInit }> = [];
  const store = new HubStorageStore(async (url, init) => {
    seen.push({ url, init });
    const next = await answers.shift();
    if (next === undefined || next === "throw") throw new TypeError("offline");
    return new Response(next.body === undefined ? "" : JSON.stringify(next.body), { status: next.status });
  });
  const told: HubStorageSnapshot[] = [];
  store.subscribe((s) => told.push(s));
  return { store, seen, told };
}

describe("the storage settings store", () => {
  it("reads the active account's settings with only the credential header and tells listeners once per change", async () => {
    const { store, seen, told } = storeWith([{ status: 200, body: reply() }, { status: 200, body: reply() }]);
    await store.setActive(cfg());
    await store.refresh(cfg());
    expect(seen[0].url).toBe("https://hub.example/api/storage/config?network_id=net_1");
    expect(seen[0].init.headers).toEqual({ Authorization: "Bearer tok_abcdefghijklmnopqrstuvwxyz" });
    // The empty snapshot of the new scope, then the loaded one; the same
    // answer again changes nothing.
    expect(told.map((s) => [s.loaded, s.enabled])).toEqual([
      [false, false],
      [true, true],
    ]);
  });

  it("remembers a Hub without the settings and asks again only when forced", async () => {
    const { store, seen } = storeWith([{ status: 404 }, { status: 200, body: reply() }]);
    await store.setActive(cfg());
    expect(store.getSnapshot()).toMatchObject({ supported: false, loaded: true });
    await store.refresh(cfg());
    expect(seen).toHaveLength(1);
    await store.refresh(cfg(), { force: true });
    expect(store.getSnapshot()).toMatchObject({ supported: true, enabled: true });
  });

  it("drops an answer for an account that is no longer shown", async () => {
    let release: (v: { status: number; body?: unknown }) => void = () => {};
    const slow = new Promise<{ status: number; body?: unknown }>((r) => (release = r));
    const { store } = storeWith([slow, { status: 200, body: reply({ bucket: "second" }) }]);
    const first = store.setActive(cfg("tok_first_account_000000"));
    await store.setActive(cfg("tok_second_account_00000"));
    release({ status: 200, body: reply({ bucket: "first" }) });
    await first;
    expect(store.getSnapshot()).toMatchObject({ bucket: "second", scopeKey: storageScopeKey(cfg("tok_second_account_00000")) });
  });

  it("keeps the snapshot when the Hub cannot be reached, and reports a refused token", async () => {
    const { store } = storeWith([{ status: 200, body: reply() }, "throw", { status: 401 }]);
    await store.setActive(cfg());
    await store.refresh(cfg());
    expect(store.getSnapshot()).toMatchObject({ enabled: true });
    const flagged: string[] = [];
    const off = credentials.onProfileUnauthorized((id) => flagged.push(id));
    await store.refresh(cfg());
    off();
    expect(flagged).toEqual(["p1"]);
    expect(store.getSnapshot()).toMatchObject({ loaded: true, enabled: false, configured: false });
    credentials.clearProfileUnauthorized("p1");
  });

  it.each<[string, Answer, Record<string, unknown>]>([
    ["a refused token", { status: 401 }, { ok: false, error: "auth_required", message: "HTTP 401" }],
    ["a refusal with its code", { status: 400, body: { error: "invalid_bucket", message: "bad" } }, { ok: false, error: "invalid_bucket", message: "bad" }],
    ["a refusal without a body", { status: 502 }, { ok: false, error: "http_502" }],
    ["no connection", "throw", { ok: false, error: "network", message: "network" }],
    ["a saved snapshot", { status: 200, body: reply({ bucket: "saved" }) }, { ok: true }],
  ])("a save answered with %s", async (_name, answer, expected) => {
    const { store, seen } = storeWith([answer]);
    expect(await store.save(cfg(), { bucket: "saved", access_key_secret: "s3cr3t" })).toEqual(expected);
    expect(JSON.parse(String(seen[0].init.body))).toEqual({ bucket: "saved", access_key_secret: "s3cr3t", network_id: "net_1" });
    expect(seen[0].init.method).toBe("PUT");
  });

  it("reads a store test's answer", async () => {
    const { store } = storeWith([{ status: 200, body: { ok: true, provider: "s3", latency_ms: 12, visibility: "odd", warning: "", message: "HEAD 403" } }]);
    expect(await store.test(cfg(), {})).toEqual({ ok: true, provider: "s3", latencyMs: 12, visibility: "unknown", warning: "", message: "HEAD 403" });
  });
});

describe("the storage settings form", () => {
  const configured = emptyStorageSnapshot("s", { supported: true, loaded: true, configured: true, enabled: true, source: "network", provider: "s3", bucket: "files", region: "us-east-1", keyHint: "0001" });
  const form = (over: Partial<HubStorageForm> = {}): HubStorageForm => ({ ...initialHubStorageForm(configured), ...over });

  it("starts with the stored settings and never with a key", () => {
    expect(initialHubStorageForm(configured)).toMatchObject({ accessKeyId: "", accessKeySecret: "", bucket: "files", maxFileMb: "100" });
  });

  it.each<[string, Partial<HubStorageForm>, HubStorageSnapshot, string]>([
    ["a bucket with two dots", { bucket: "a..b" }, configured, "请填写有效的 Bucket 名称"],
    ["a bucket ending in a dash", { bucket: "files-" }, configured, "请填写有效的 Bucket 名称"],
    ["a region with a capital", { region: "US" }, configured, "请填写有效的地域 / Region"],
    ["a key id without its secret", { accessKeyId: "AKIA" }, configured, "请同时填写 AccessKey ID 和 AccessKey Secret"],
    ["no keys for another provider than the stored one", { provider: "oss" }, configured, "请同时填写 AccessKey ID 和 AccessKey Secret"],
    ["no keys for a first store", {}, emptyStorageSnapshot("s", { supported: true, loaded: true }), "请同时填写 AccessKey ID 和 AccessKey Secret"],
    ["a key with a line break", { accessKeyId: "AKIA", accessKeySecret: "abc\n" }, configured, "密钥里不能包含空格或换行"],
    ["plain http to another host", { endpoint: "http://store.example" }, configured, "自定义地址必须是合法的 https:// URL"],
    ["a limit of 0 MB", { maxFileMb: "0" }, configured, "单文件上限需在 1 到 500 MB 之间"],
    ["a limit of 501 MB", { maxFileMb: "501" }, configured, "单文件上限需在 1 到 500 MB 之间"],
    ["a fractional limit", { maxFileMb: "1.5" }, configured, "单文件上限需在 1 到 500 MB 之间"],
    ["an enabled ModelScope store", { provider: "modelscope", repoId: "owner/repo" }, configured, "ModelScope 不能做私有存储，请用 S3 或阿里云 OSS 私有桶"],
    ["a ModelScope repository without owner", { provider: "modelscope", enabled: false, repoId: "repo" }, configured, "请填写 ModelScope 仓库 ID（格式：owner/repo）"],
    ["a ModelScope repository with two dots", { provider: "modelscope", enabled: false, repoId: "owner/re..po" }, configured, "请填写 ModelScope 仓库 ID（格式：owner/repo）"],
    // Main fields are checked before the advanced ones.
    ["a bad bucket and a bad endpoint", { bucket: "X", endpoint: "ftp://x" }, configured, "请填写有效的 Bucket 名称"],
  ])("refuses %s", (_name, over, snapshot, error) => {
    expect(mergeHubStorageWrite(form(over), snapshot)).toEqual({ ok: false, error });
  });

  it("sends typed keys only when both are given, the size in bytes and the prefix without slashes", () => {
    expect(mergeHubStorageWrite(form({ prefix: "/team/files/", maxFileMb: "" }), configured)).toEqual({
      ok: true,
      body: { enabled: true, provider: "s3", bucket: "files", region: "us-east-1", endpoint: "", prefix: "team/files", public_base_url: "", max_file_bytes: 104857600 },
    });
    const typed = mergeHubStorageWrite(form({ accessKeyId: "AKIA1", accessKeySecret: "sec", maxFileMb: "500", endpoint: "http://[::1]:9000" }), configured);
    expect(typed).toMatchObject({ ok: true, body: { access_key_id: "AKIA1", access_key_secret: "sec", max_file_bytes: 524288000, endpoint: "http://[::1]:9000" } });
  });

  it.each([
    ["https://s3.example", true],
    ["http://localhost:9000", true],
    ["http://127.0.0.1:9000", true],
    ["http://[::1]:9000", true],
    ["http://10.0.0.2", false],
    ["https://u:p@s3.example", false],
    ["s3.example", false],
  ])("endpoint %s allowed: %s", (endpoint, allowed) => {
    expect(validStorageEndpoint(endpoint)).toBe(allowed);
  });
});
