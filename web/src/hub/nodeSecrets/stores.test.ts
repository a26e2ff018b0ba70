// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { HubConfig } from "#/hub/config";
import { normalizePendingSecretRequests, pushVaultKeyToNodeStore, scopedSecrets, storeArguments, type StoreOperation } from "./stores";
import type { SecretScope } from "./snapshot";

const cfg: HubConfig = { serverUrl: "https://hub.example", token: "hub_token_value", networkId: "net" } as HubConfig;
const node: SecretScope = { networkId: "net", nodeId: "node_a" };
const machine: SecretScope = { networkId: "net", daemonId: "node_d" };
const NSK = "nsk_0123abcd-0000-4000-8000-0123456789ab";
const DSK = "dsk_0123abcd-0000-4000-8000-0123456789ab";

type Script = Array<{ status?: number; body?: unknown; raw?: string } | "throw">;
const toolReply = (payload: unknown, isError = false) => ({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: JSON.stringify(payload) }], isError } });
const snapshot = (over: Record<string, unknown> = {}) => ({
  network_id: "net",
  daemon_node_id: null,
  node_id: "node_a",
  revision: 4,
  activation: "next_start",
  keys: [{ key: "GH_TOKEN", source: "node" }],
  ...over,
});
const accepted = (id = NSK, pending: unknown = []) => ({ body: toolReply({ ok: true, status: "pending", request_id: id, pending }) });
const result = (status: string, extra: Record<string, unknown> = {}, id = NSK) => ({ body: toolReply({ ok: true, request_id: id, status, ...extra }) });

// Runs one operation against a scripted Hub: what it ended as, what was
// sent, and how many reads it made.
async function run(scope: SecretScope, operation: StoreOperation, script: Script, opts: { abortAfter?: number; stepMs?: number } = {}) {
  const sent: Array<{ args: Record<string, unknown>; noRedirect: boolean; body: string }> = [];
  const controller = new AbortController();
  let clock = 0;
  const outcome = await scopedSecrets(cfg, scope, controller.signal, operation, {
    now: () => clock,
    sleep: async (ms) => {
      clock += opts.stepMs ?? ms;
    },
    providerFetch: async (_url, init, noRedirect) => {
      const body = String(init.body);
      sent.push({ args: JSON.parse(body).params.arguments, noRedirect, body });
      if (opts.abortAfter !== undefined && sent.length >= opts.abortAfter) controller.abort();
      const next = script.shift();
      if (next === undefined || next === "throw") throw new TypeError("network down");
      return new Response(next.raw ?? JSON.stringify(next.body), { status: next.status ?? 200 });
    },
  });
  return { outcome, sent };
}

const put: StoreOperation = { op: "put", key: "GH_TOKEN", revision: 3, value: "ghp_typedValue123" };

describe("secret store operations", () => {
  it("puts a typed value, reads the request until the node answers and believes the next revision", async () => {
    const { outcome, sent } = await run(node, put, [accepted(), result("pending"), result("succeeded", { snapshot: snapshot() })]);
    expect(outcome).toEqual({ kind: "ready", snapshot: snapshot(), pending: [] });
    expect(sent.map((s) => s.args.action)).toEqual(["node_secret_put", "secret_read", "secret_read"]);
    expect(sent[0].args).toEqual({
      action: "node_secret_put",
      id: "node_a",
      network_id: "net",
      provider: { node_id: "node_a", key: "GH_TOKEN", value: "ghp_typedValue123" },
      revision: 3,
    });
    // The value goes once, in the write itself, and never by a redirect.
    expect(sent.filter((s) => s.body.includes("ghp_typedValue123"))).toHaveLength(1);
    expect(sent.every((s) => s.noRedirect)).toBe(true);
    expect(sent[1].args).toEqual({ action: "secret_read", id: NSK, network_id: "net" });
  });

  it.each<[string, SecretScope, StoreOperation, Script, string]>([
    ["a put whose snapshot keeps the old revision", node, put, [accepted(), result("succeeded", { snapshot: snapshot({ revision: 3 }) })], "unconfirmed"],
    ["a put whose snapshot lacks the key", node, put, [accepted(), result("succeeded", { snapshot: snapshot({ keys: [] }) })], "unconfirmed"],
    ["a delete whose snapshot still has the key", node, { op: "delete", key: "GH_TOKEN", revision: 3 }, [accepted(), result("succeeded", { snapshot: snapshot() })], "unconfirmed"],
    ["a machine request named like a node's", machine, { op: "list" }, [accepted(NSK)], "unconfirmed"],
    ["a node request named like a machine's", node, { op: "list" }, [accepted(DSK)], "unconfirmed"],
    ["a first answer that is not pending", node, { op: "list" }, [{ body: toolReply({ ok: true, status: "succeeded", request_id: NSK }) }], "unconfirmed"],
    ["a result for another request", node, { op: "list" }, [accepted(), result("succeeded", { snapshot: snapshot() }, "nsk_ffffffff-0000-4000-8000-0123456789ab")], "unconfirmed"],
    ["a failed request", node, { op: "list" }, [accepted(), result("failed", { error: "revision_conflict" })], "unconfirmed"],
    ["a node refusing a vault key it cannot find", node, { op: "put", key: "A", revision: 0, vaultKey: "B" }, [accepted(), result("failed", { error: "vault_key_missing" })], "vault_key_missing"],
    ["a refused value", node, put, [{ body: toolReply({ ok: false, error: "invalid_secret_input" }) }], "invalid"],
    ["a locked vault", node, put, [{ body: toolReply({ ok: false, error: "vault_decrypt_failed" }) }], "vault_unavailable"],
    ["a member who is not an owner", node, put, [{ body: toolReply({ ok: false, error: "secret_admin_required" }) }], "forbidden"],
    ["a node token", node, put, [{ body: toolReply({ ok: false, error: "user_token_required" }) }], "forbidden"],
    ["a Hub refusing the call itself", node, put, [{ status: 403, body: {} }], "forbidden"],
    ["a Hub without the tool", node, put, [{ body: toolReply("unknown tool: daemon_provider_snapshot", true) }], "unsupported"],
    ["a Hub refusing the parameters", node, put, [{ body: { jsonrpc: "2.0", id: 1, error: { code: -32602, message: "invalid params" } } }], "unsupported"],
    ["an old node", node, put, [{ body: toolReply({ ok: false, error: "node_secrets_upgrade_required" }) }], "unsupported"],
    ["an unknown refusal", node, put, [{ body: toolReply({ ok: false, error: "weird" }) }], "unconfirmed"],
    ["an unreadable reply", node, put, [{ raw: "<html>" }], "unconfirmed"],
    ["a lost connection", node, put, ["throw"], "unconfirmed"],
    ["a read lost half-way", node, put, [accepted(), "throw"], "unconfirmed"],
  ])("%s ends %s", async (_name, scope, operation, script, kind) => {
    expect((await run(scope, operation, script)).outcome).toEqual({ kind });
  });

  it("stops reading once the operation's 20 s are spent", async () => {
    const pendingForever = Array.from({ length: 100 }, () => result("pending"));
    const { outcome, sent } = await run(node, { op: "list" }, [accepted(), ...pendingForever]);
    expect(outcome).toEqual({ kind: "unconfirmed" });
    // One read every 500 ms, the bound checked before each.
    expect(sent.length).toBe(1 + 39);
  });

  it("ends cancelled, without another read, when the caller stops it", async () => {
    const { outcome, sent } = await run(node, { op: "list" }, [accepted(), result("pending"), result("pending")], { abortAfter: 2 });
    expect(outcome).toEqual({ kind: "cancelled" });
    expect(sent).toHaveLength(2);
  });

  it.each<[string, SecretScope, StoreOperation]>([
    ["a lower-case key", node, { op: "put", key: "gh_token", revision: 0, value: "v" }],
    ["an empty value", node, { op: "put", key: "A", revision: 0, value: "" }],
    ["a value with NUL", node, { op: "put", key: "A", revision: 0, value: "a\0b" }],
    ["a value of 8193 UTF-8 bytes", node, { op: "put", key: "A", revision: 0, value: "é".repeat(4096) + "x" }],
    ["a negative revision", node, { op: "delete", key: "A", revision: -1 }],
    ["a bad vault key", node, { op: "put", key: "A", revision: 0, vaultKey: "b-c" }],
    ["a bad reload key", machine, { op: "reload", key: "a" }],
  ])("refuses %s without a request", async (_name, scope, operation) => {
    const { outcome, sent } = await run(scope, operation, []);
    expect(outcome).toEqual({ kind: "invalid" });
    expect(sent).toEqual([]);
  });

  it("is unsupported without a network or an id", async () => {
    for (const scope of [{ networkId: "", nodeId: "node_a" }, { networkId: "net", nodeId: "" }] as SecretScope[]) {
      expect((await run(scope, { op: "list" }, [])).outcome).toEqual({ kind: "unsupported" });
    }
  });
});

describe("store request arguments", () => {
  it.each<[string, SecretScope, StoreOperation, Record<string, unknown>]>([
    ["a machine's list", machine, { op: "list" }, { action: "secret_list", id: "node_d", network_id: "net" }],
    [
      "a put from the vault under another name",
      node,
      { op: "put", key: "GH_TOKEN", revision: 2, vaultKey: "GITHUB_PAT" },
      { action: "node_secret_put", id: "node_a", network_id: "net", provider: { node_id: "node_a", key: "GH_TOKEN", from_vault: true, vault_key: "GITHUB_PAT" }, revision: 2 },
    ],
    [
      "a put from the vault under the same name",
      machine,
      { op: "put", key: "GH_TOKEN", revision: 0, vaultKey: "GH_TOKEN" },
      { action: "secret_put", id: "node_d", network_id: "net", provider: { node_id: "node_d", key: "GH_TOKEN", from_vault: true }, revision: 0 },
    ],
    ["a delete", node, { op: "delete", key: "A", revision: 7 }, { action: "node_secret_delete", id: "node_a", network_id: "net", provider: { node_id: "node_a", key: "A" }, revision: 7 }],
    ["a reload of everything", node, { op: "reload" }, { action: "node_secret_reload", id: "node_a", network_id: "net", provider: { node_id: "node_a" } }],
  ])("%s", (_name, scope, operation, expected) => {
    expect(storeArguments(scope, operation)).toEqual(expected);
  });
});

describe("pending secret requests", () => {
  it("keeps at most eight well-formed asks", () => {
    const asks = Array.from({ length: 10 }, (_, i) => ({ key: `KEY_${i}`, label: `l${i}`, requested_at: "t", by_node_id: "node_a" }));
    expect(normalizePendingSecretRequests(asks)).toHaveLength(8);
    expect(normalizePendingSecretRequests([{ key: "bad key" }, { key: "OK", label: 3 }, "x"])).toEqual([{ key: "OK", label: "", requested_at: "", by_node_id: "" }]);
    expect(normalizePendingSecretRequests({ key: "OK" })).toEqual([]);
  });
});

describe("the legacy push of a vault key", () => {
  // list → put from the vault at the listed revision → reload; a failed
  // reload does not undo a put that landed.
  it.each<[string, Script, boolean, string[]]>([
    [
      "lands and reloads",
      [accepted(), result("succeeded", { snapshot: snapshot() }), accepted(), result("succeeded", { snapshot: snapshot({ revision: 5, keys: [{ key: "GH_TOKEN", source: "node" }, { key: "NPM_TOKEN", source: "node" }] }) }), accepted(), result("succeeded", { snapshot: snapshot({ revision: 5, keys: [{ key: "GH_TOKEN", source: "node" }, { key: "NPM_TOKEN", source: "node" }] }) })],
      true,
      ["node_secret_list", "secret_read", "node_secret_put", "secret_read", "node_secret_reload", "secret_read"],
    ],
    ["fails when the store cannot be listed", [{ body: toolReply({ ok: false, error: "forbidden" }) }], false, ["node_secret_list"]],
    [
      "lands even when the reload is lost",
      [accepted(), result("succeeded", { snapshot: snapshot() }), accepted(), result("succeeded", { snapshot: snapshot({ revision: 5, keys: [{ key: "GH_TOKEN", source: "node" }, { key: "NPM_TOKEN", source: "node" }] }) }), "throw"],
      true,
      ["node_secret_list", "secret_read", "node_secret_put", "secret_read", "node_secret_reload"],
    ],
  ])("%s", async (_name, script, landed, actions) => {
    const sent: Array<Record<string, unknown>> = [];
    const ok = await pushVaultKeyToNodeStore(cfg, node, "NPM_TOKEN", null, {
      sleep: async () => {},
      providerFetch: async (_url, init) => {
        sent.push(JSON.parse(String(init.body)).params.arguments);
        const next = script.shift();
        if (next === undefined || next === "throw") throw new TypeError("network down");
        return new Response(JSON.stringify(next.body), { status: next.status ?? 200 });
      },
    });
    expect(ok).toBe(landed);
    expect(sent.map((a) => a.action)).toEqual(actions);
    const putArgs = sent.find((a) => a.action === "node_secret_put");
    if (putArgs) expect(putArgs).toMatchObject({ revision: 4, provider: { key: "NPM_TOKEN", from_vault: true } });
  });
});
