// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { HubConfig } from "#/hub/config";
import { distributeVaultKeyBatch, vaultKeyLegacyPush, type LegacyPushTarget } from "./distribute";

const cfg: HubConfig = { serverUrl: "https://hub.example", token: "hub_token_value", networkId: "net" } as HubConfig;

const targets: LegacyPushTarget[] = [
  { kind: "node", nodeId: "n1", daemonId: "d1" },
  { kind: "node", nodeId: "solo" },
  { kind: "daemon", nodeId: "d1" },
  { kind: "node", nodeId: "n2", daemonId: "d1" },
  { kind: "node", nodeId: "n3", daemonId: "d2" },
];

// A push that records when each target starts and ends, and lets the test
// decide when each one lands.
function gatedPush(fails: string[] = []) {
  const events: string[] = [];
  const gates = new Map<string, () => void>();
  const push = (x: LegacyPushTarget) =>
    new Promise<boolean>((resolve) => {
      events.push(`start ${x.nodeId}`);
      gates.set(x.nodeId, () => {
        events.push(`end ${x.nodeId}`);
        resolve(!fails.includes(x.nodeId));
      });
    });
  const release = async (id: string) => {
    for (let i = 0; i < 5 && !gates.has(id); i += 1) await Promise.resolve();
    gates.get(id)?.();
    await Promise.resolve();
  };
  return { events, push, release };
}

describe("pushing a vault key to legacy targets", () => {
  it("runs one machine's targets in turn, machines side by side, answers in the targets' order", async () => {
    const gate = gatedPush(["d1"]);
    const done = distributeVaultKeyBatch(cfg, "net", "NPM_TOKEN", targets, null, { push: gate.push });
    await Promise.resolve();
    // The first target of each machine (and the lone node) start at once.
    expect(gate.events).toEqual(["start n1", "start solo", "start n3"]);
    await gate.release("n1");
    await gate.release("d1");
    await gate.release("solo");
    await gate.release("n3");
    await gate.release("n2");
    const results = await done;
    expect(gate.events.filter((e) => /d1|n1|n2/.test(e))).toEqual(["start n1", "end n1", "start d1", "end d1", "start n2", "end n2"]);
    expect(results.map((r) => [r.target.nodeId, r.ok])).toEqual([
      ["n1", true],
      ["solo", true],
      ["d1", false],
      ["n2", true],
      ["n3", true],
    ]);
  });

  it("counts a push that throws as failed and pushes nothing more once cancelled", async () => {
    const abort = new AbortController();
    const pushed: string[] = [];
    const results = await distributeVaultKeyBatch(cfg, "net", "NPM_TOKEN", targets.slice(0, 4), abort.signal, {
      push: async (x) => {
        pushed.push(x.nodeId);
        if (x.nodeId === "n1") {
          // Cancelled while the lone node's push is already under way.
          await Promise.resolve();
          abort.abort();
          throw new TypeError("network down");
        }
        return true;
      },
    });
    expect(pushed).toEqual(["n1", "solo"]);
    expect(results.map((r) => r.ok)).toEqual([false, true, false, false]);
  });

  it("puts the key from the vault under the grant's variable name, into the machine's own store", async () => {
    const DSK = "dsk_0123abcd-0000-4000-8000-0123456789ab";
    const reply = (payload: unknown) => ({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: JSON.stringify(payload) }], isError: false } });
    const snapshot = (revision: number, keys: unknown[]) => ({ network_id: "net", daemon_node_id: "d1", node_id: null, revision, activation: "next_start", keys });
    const script = [
      reply({ ok: true, status: "pending", request_id: DSK, pending: [] }),
      reply({ ok: true, request_id: DSK, status: "succeeded", snapshot: snapshot(2, []) }),
      reply({ ok: true, status: "pending", request_id: DSK, pending: [] }),
      reply({ ok: true, request_id: DSK, status: "succeeded", snapshot: snapshot(3, [{ key: "ALT_NAME", source: "daemon" }]) }),
      reply({ ok: true, status: "pending", request_id: DSK, pending: [] }),
      reply({ ok: true, request_id: DSK, status: "succeeded", snapshot: snapshot(3, [{ key: "ALT_NAME", source: "daemon" }]) }),
    ];
    const sent: Array<Record<string, unknown>> = [];
    const results = await distributeVaultKeyBatch(cfg, "net", "NPM_TOKEN", [{ kind: "daemon", nodeId: "d1" }], null, {
      storeKey: "ALT_NAME",
      sleep: async () => {},
      providerFetch: async (_url, init) => {
        sent.push(JSON.parse(String(init.body)).params.arguments);
        return new Response(JSON.stringify(script.shift()), { status: 200 });
      },
    });
    expect(results.map((r) => r.ok)).toEqual([true]);
    const put = sent.find((a) => a.action === "secret_put");
    expect(put).toMatchObject({ id: "d1", revision: 2, provider: { key: "ALT_NAME", from_vault: true, vault_key: "NPM_TOKEN" } });
    expect(JSON.stringify(put)).not.toMatch(/"value"/);
    expect(sent.find((a) => a.action === "secret_reload")).toMatchObject({ provider: { key: "ALT_NAME" } });
  });

  it.each([
    ["a machine's cell", "daemon" as const, "d1", "secret_list"],
    ["a node's cell", "node" as const, "n1", "node_secret_list"],
  ])("sends %s to that target's own store", async (_label, target_type, target_id, action) => {
    const sent: Array<Record<string, unknown>> = [];
    const push = vaultKeyLegacyPush(cfg, "net", {
      providerFetch: async (_url, init) => {
        sent.push(JSON.parse(String(init.body)).params.arguments);
        return new Response(JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: '{"ok":false,"error":"forbidden"}' }], isError: false } }));
      },
    });
    expect(await push({ vault_key: "NPM_TOKEN", target_type, target_id, ok: true, legacy: true })).toBe(false);
    expect(sent).toEqual([expect.objectContaining({ action, id: target_id, network_id: "net" })]);
  });
});
