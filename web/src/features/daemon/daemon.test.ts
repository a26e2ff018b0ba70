import { beforeAll, describe, expect, it } from "vitest";
import { sanitizeListProviders, type ListProvidersResult } from "#/hub/listProviders";
import { setLanguagePreference, t } from "#/i18n/translate";
import { actionBlocker, daemonSkillsView, lifecycleResultText, managedRows, probeTarget } from "./daemonModel";
import { machineProvidersView } from "./machineProviders";
import { daemonTranslations } from "./texts";
import { hostBadge, matrixRuntimes, rollupSupport, runtimeRollup, supportCell } from "./supportMatrix";

beforeAll(() => setLanguagePreference("zh"));

describe("rollupSupport", () => {
  it.each([
    [["na", "na"], "na"],
    [["na", "supported", "supported"], "supported"],
    [["unsupported", "na", "unsupported"], "unsupported"],
    [["unverified", "unverified"], "unverified"],
    [["supported", "unverified"], "partial"],
    [["supported", "unsupported"], "partial"],
  ] as const)("%j → %s", (levels, expected) => {
    expect(rollupSupport(levels)).toBe(expected);
  });

  it("keeps a runtime outside the table unverified everywhere", () => {
    expect(supportCell("antigravity-acp", "hub_chat")).toEqual({ level: "unverified", note: "unknownRuntime" });
    expect(runtimeRollup("antigravity-acp")).toBe("unverified");
  });
});

describe("hostBadge", () => {
  const map = { runtimes_supported: ["codex-app-server"], runtime_readiness: { "codex-app-server": { state: "ready" }, "opencode-cli": { state: "not_logged_in" }, "claude-code-cli": { state: "unknown" } } };
  it.each([
    ["ready in the map", map, "codex-app-server", "ready"],
    ["blocked in the map", map, "opencode-cli", "blocked"],
    ["neither, and not listed", map, "claude-code-cli", "undeclared"],
    ["neither, with no list", { runtime_readiness: { x: { state: "unknown" } } }, "x", "unchecked"],
    ["no map, not listed", { runtimes_supported: ["codex-app-server"] }, "opencode-cli", "undeclared"],
    ["no map, listed", { runtimes_supported: ["codex-app-server"] }, "codex-app-server", null],
    ["no daemon", null, "codex-app-server", null],
  ])("%s", (_, daemon, runtime, expected) => {
    expect(hostBadge(runtime, daemon)).toBe(expected);
  });

  it("adds the probed daemon's unknown runtimes after the table, well-formed ones only, at most 8", () => {
    const ids = ["antigravity-acp", "Bad-Id", ...Array.from({ length: 10 }, (_, i) => `r${i}`)];
    const extra = matrixRuntimes({ runtimes_supported: ids, runtime_readiness: { zeta: {} } }).slice(7);
    expect(extra).toEqual(["antigravity-acp", "r0", "r1", "r2", "r3", "r4", "r5", "r6"]);
  });
});

describe("managed rows", () => {
  const nodes = [
    { node_id: "n1", alias: "alpha", daemon_node_id: "d1", runtime: "codex-app-server", lifecycle_state: "active" },
    { node_id: "n2", alias: "beta", daemon_node_id: "d1", lifecycle_state: "stop_failed" },
    { node_id: "n3", alias: "gamma", daemon_node_id: "d2" },
    { node_id: "d1", alias: "box", daemon_node_id: "d1", node_type: "daemon" },
  ];
  const sessions = [{ node_id: "n1", alias: "alpha", status: "working" }];

  it("lists this daemon's nodes with the failed ones first and their session state", () => {
    const rows = managedRows("d1", nodes, sessions, true);
    expect(rows.map((r) => [r.alias, r.statusText, r.failure])).toEqual([
      ["beta", "未上报", "stop"],
      ["alpha", "工作中", ""],
    ]);
  });

  it("keeps the rows when the status read failed, their status not reported", () => {
    const rows = managedRows("d1", nodes, sessions, false);
    expect(rows.map((r) => [r.alias, r.statusText, r.statusSource])).toEqual([
      ["beta", "未上报", "none"],
      ["alpha", "未上报", "none"],
    ]);
    // Without a status nobody can tell whether to start or stop.
    expect(actionBlocker(rows[1], "restart_node")).toBe("没有上报会话状态，不能判断现在该启动、停止还是重启。");
    expect(actionBlocker(rows[1], "delete_node")).toBeNull();
    expect(actionBlocker(null, "start_node")).toBe("先选一个托管的节点。");
  });

  it.each([
    ["ok", { ok: true }, "restart_node", { ok: true, text: "重启请求已提交" }],
    ["busy", { ok: false, error: "node_busy_in_flight", in_flight_count: 2 }, "stop_node", { ok: false, text: "节点仍有 2 个处理中任务，未强制操作。" }],
    ["unsupported", { ok: false, unsupported: true, error: "x" }, "start_node", { ok: false, text: "当前 Hub 不支持这个节点操作。" }],
  ] as const)("lifecycle answer %s", (_, reply, action, expected) => {
    expect(lifecycleResultText(action, reply)).toEqual(expected);
  });
});

describe("probeTarget", () => {
  const a = { daemon_node_id: "d1", name: "box" };
  it.each([
    ["no answer yet", null, "pending"],
    ["a Hub without the list", { ok: false as const, unsupported: true }, "unsupported"],
    ["a failed read", { ok: false as const }, "error"],
    ["not listed", { ok: true as const, daemons: [{ daemon_node_id: "d9", name: "other" }] }, "missing"],
    ["two of the same name", { ok: true as const, daemons: [a, { daemon_node_id: "d2", name: "box" }] }, "several"],
    ["exactly one", { ok: true as const, daemons: [a] }, "ok"],
  ])("%s", (_, list, kind) => {
    expect(probeTarget(list, "box").kind).toBe(kind);
  });
});

describe("daemonSkillsView", () => {
  const live = [{ alias: "box", status: "idle", skills_capable: true }];
  it.each([
    ["no node on the Hub", { nodeFound: false, status: live, supervisorOffline: false }, "noNode"],
    ["not read yet", { nodeFound: true, status: "loading" as const, supervisorOffline: false }, "loading"],
    ["the read failed", { nodeFound: true, status: "error" as const, supervisorOffline: false }, "unreadable"],
    ["no session", { nodeFound: true, status: [], supervisorOffline: false }, "noSession"],
    ["the supervisor is offline", { nodeFound: true, status: live, supervisorOffline: true }, "offline"],
    ["the session is offline", { nodeFound: true, status: [{ ...live[0], status: "offline" }], supervisorOffline: false }, "offline"],
    ["no skills capability", { nodeFound: true, status: [{ alias: "box", status: "idle" }], supervisorOffline: false }, "notCapable"],
    ["ready", { nodeFound: true, status: live, supervisorOffline: false }, "ready"],
  ])("%s", (_, input, kind) => {
    expect(daemonSkillsView(input).kind).toBe(kind);
  });
});

describe("the machine's providers and models", () => {
  const KEYISH = "sk-" + "b".repeat(32);
  const listed = (payload: unknown): ListProvidersResult => ({ kind: "ok", runtimes: sanitizeListProviders(payload) ?? [] });
  it("shows each runtime by its own rule, from the daemon's report and the Hub's list alike", () => {
    const readiness = {
      "codex-app-server": { providers: [{ id: "acme", models: ["acme-large", "acme/nested", KEYISH] }] },
      "opencode-cli": { models: ["deepseek/deepseek-chat", "bare-model"] },
      "claude-agent-sdk": { providers: [{ id: "anthropic", models: ["claude-x"] }] },
      "bad runtime!": { models: ["m"] },
    };
    const hub = listed([{ runtime: "opencode-cli", id: "kimi", models: ["k2"] }]);
    const { state, rows } = machineProvidersView({ daemonListed: true, readiness, listed: hub });
    expect(state).toBe("ok");
    expect(rows).toEqual([
      { runtime: "codex-app-server", source: "daemon", items: ["acme · acme-large"] },
      { runtime: "opencode-cli", source: "daemon", items: ["deepseek/deepseek-chat"] },
      { runtime: "claude-agent-sdk", source: "daemon", items: ["anthropic"] },
      { runtime: "opencode-cli", source: "hub", items: ["kimi/k2"] },
    ]);
  });

  it.each([
    ["the Hub has not answered yet", true, null, "pending"],
    ["the read failed", true, { kind: "error", error: "x" }, "error"],
    ["the Hub has no list_providers", true, { kind: "unsupported" }, "upgrade"],
    ["nothing reported, daemon listed", true, { kind: "ok", runtimes: [] }, "empty"],
    ["nothing reported, daemon not in the supervisor list", false, { kind: "ok", runtimes: [] }, "unlisted"],
  ] as Array<[string, boolean, ListProvidersResult | null, string]>)("%s", (_name, daemonListed, result, want) => {
    const view = machineProvidersView({ daemonListed, readiness: null, listed: result });
    expect(view.state).toBe(want);
    expect(t(`daemon.providers.${view.state}`)).not.toBe(`daemon.providers.${view.state}`);
    expect(view.unlisted).toBe(!daemonListed);
  });
});

describe("daemonTranslations", () => {
  it("has a Chinese and an English text under every key, with the same fill-ins", () => {
    const fills = (s: string) => [...s.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
    for (const [key, [zh, en]] of Object.entries(daemonTranslations)) {
      expect(zh.trim(), key).not.toBe("");
      expect(en.trim(), key).not.toBe("");
      expect(fills(en), key).toEqual(fills(zh));
    }
  });
});
