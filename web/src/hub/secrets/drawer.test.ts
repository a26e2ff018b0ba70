// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { setLanguagePreference } from "#/i18n/translate";
import { reply } from "../fakeFetchCalls";
import type { GrantTarget } from "./batch";
import { executeSingleKeyDrawerDistribute } from "./drawer";
import { clearAllBatchGrantSessions, startBatchGrantJob } from "./jobs";

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "net1", profileId: "p1" };
const capable: GrantTarget = { id: "node:n1", kind: "node", nodeId: "n1", alias: "dev", daemonId: "d1" };
const legacy: GrantTarget = { id: "node:old", kind: "node", nodeId: "old", alias: "old box", grantsCapable: false };

type Sent = { method: string; path: string; body: Record<string, unknown> };
let sent: Sent[] = [];
// Grants read empty; every write lands, the old node reported as legacy.
function hub(hold?: Promise<void>) {
  fetchMock.mockImplementation(async (url, init) => {
    const path = new URL(url).pathname;
    const body = init?.body ? (JSON.parse(String(init.body)) as Record<string, unknown>) : {};
    sent.push({ method: init?.method ?? "GET", path, body });
    if (hold) await hold;
    const targets = (body.targets ?? []) as Array<{ target_type: string; target_id: string }>;
    const legacyOf = (xs: typeof targets) => xs.filter((x) => x.target_id === "old");
    if (path === "/api/secrets/grants" && init?.method === "GET") return reply({ ok: true, grants: [] });
    if (path === "/api/secrets/grants") {
      const grants = targets.map((x) => ({ grant_id: `g-${x.target_id}`, vault_key: body.vault_key, ...x, target_env_name: body.target_env_name, status: "active" }));
      return reply({ ok: true, grants, legacy_targets: legacyOf(targets) });
    }
    const keys = body.vault_keys as string[];
    return reply({ ok: true, results: keys.flatMap((k) => targets.map((x) => ({ vault_key: k, ...x, ok: true, created: true, legacy: x.target_id === "old" }))) });
  });
}

beforeEach(() => {
  fetchMock.mockReset();
  sent = [];
  setLanguagePreference("zh");
});
afterEach(() => clearAllBatchGrantSessions());

describe("granting one key from its drawer", () => {
  it("refuses a limited expiry on a Hub that cannot expire grants, before any request", async () => {
    hub();
    const out = await executeSingleKeyDrawerDistribute(cfg, { key: "GH_TOKEN", targets: [capable], ttlSeconds: 86400, hubSupportsGrants: false });
    expect(out).toMatchObject({ ok: false, code: "ttl_unsupported_on_legacy_hub", error: "这个 Hub 不支持有效期，授权会一直有效，请改为「永久」后再提交" });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("leaves out unconfirmed legacy targets from a limited expiry", async () => {
    hub();
    const out = await executeSingleKeyDrawerDistribute(cfg, { key: " GH_TOKEN ", targets: [capable, legacy], ttlSeconds: 86400 });
    expect(out.ok).toBe(true);
    expect(out.skippedLegacy.map((x) => x.id)).toEqual(["node:old"]);
    expect(sent.map((s) => [s.method, s.path, s.body.targets])).toEqual([["POST", "/api/secrets/grants/batch", [{ target_type: "node", target_id: "n1" }]]]);
    expect(sent[0].body).toMatchObject({ vault_keys: ["GH_TOKEN"], ttl_seconds: 86400 });
  });

  it("grants under its own variable name and pushes the key to the legacy node afterwards", async () => {
    hub();
    const push = vi.fn(async () => true);
    const out = await executeSingleKeyDrawerDistribute(cfg, { key: "GH_TOKEN", targetEnvName: "GITHUB_PAT", targets: [capable, legacy] }, { legacyPush: push });
    expect(sent.map((s) => [s.method, s.path])).toEqual([
      ["GET", "/api/secrets/grants"],
      ["POST", "/api/secrets/grants"],
    ]);
    expect(sent[1].body).toMatchObject({ vault_key: "GH_TOKEN", target_env_name: "GITHUB_PAT" });
    expect(push).toHaveBeenCalledTimes(1);
    expect(push).toHaveBeenCalledWith(expect.objectContaining({ vault_key: "GH_TOKEN", target_id: "old", legacy: true }));
    expect(out).toMatchObject({ ok: true, legacyText: "旧版目标兼容同步完成（1 项已下发）。", skippedLegacy: [] });
  });

  it("answers busy, as a value, while another grant runs in the network", async () => {
    let open: () => void = () => {};
    hub(new Promise<void>((resolve) => (open = resolve)));
    const other = startBatchGrantJob(cfg, { plan: { groups: [{ keys: ["NPM_TOKEN"], targets: [{ target_type: "node", target_id: "n1" }] }] }, targets: [capable] });
    const out = await executeSingleKeyDrawerDistribute(cfg, { key: "GH_TOKEN", targets: [capable] });
    expect(out).toMatchObject({ ok: false, code: "batch_job_busy", error: "当前网络正在执行另一笔批量授权，请等待完成后再试" });
    open();
    await other;
  });

  it("has nothing to do without targets", async () => {
    hub();
    expect(await executeSingleKeyDrawerDistribute(cfg, { key: "GH_TOKEN", targets: [] })).toMatchObject({ ok: true, results: [] });
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
