import { beforeAll, describe, expect, it } from "vitest";
import type { HubConfig } from "#/hub/config";
import { setLanguagePreference } from "#/i18n/translate";
import { resolveNodeHotConfig } from "./hotConfig";
import { loadV2List, peerReportedModels, staticModelList, type V2ListDeps } from "./modelList";

beforeAll(() => setLanguagePreference("zh"));

const cfg = { profileId: "p", serverUrl: "http://hub", token: "t", networkId: "net" } as HubConfig;
const v2 = { runtime: "opencode-cli", opencode_generation: "v2" };
const catalogue = (model: string) => ({ providers: [{ id: "p" }], models: [{ providerId: "p", id: model }] });

function deps(over: Partial<V2ListDeps> = {}): V2ListDeps {
  return {
    queue: async () => ({ ok: false, error: "daemon_offline" }),
    poll: async () => ({ ok: false, error: "unused" }),
    sleep: async () => {},
    peers: async () => [],
    ...over,
  } as V2ListDeps;
}

async function load(node: Record<string, unknown>, over: Partial<V2ListDeps> = {}, config: Record<string, unknown> | null = null) {
  const hot = resolveNodeHotConfig(node, config, null);
  return loadV2List({ cfg, nodeId: "n1", node, session: null, config, hot, version: String(node.node_version ?? "") }, undefined, deps(over));
}

describe("the V2 model list when the live catalogue cannot be read", () => {
  const daemon = { ...v2, lifecycle_daemon_node_id: "d1" };
  const peers = [
    { node_id: "n1", ...v2, opencode_catalog: catalogue("own") },
    { node_id: "n2", ...v2, opencode_catalog: catalogue("a") },
    { node_id: "n3", ...v2, opencode_catalog: ["p/a", "q/b"] },
    { node_id: "n4", runtime: "opencode-cli", opencode_generation: "v1", opencode_catalog: ["v1/x"] },
    { node_id: "n5", runtime: "codex-sdk", opencode_catalog: ["c/x"] },
  ];

  it.each([
    ["the node's last report", { ...daemon, opencode_catalog: catalogue("m") }, [], ["p/m"], "daemon_offline。改用这台机器上次上报的 OpenCode 模型清单。", undefined],
    [
      "other nodes of the runtime",
      daemon,
      peers,
      ["p/a", "q/b"],
      "daemon_offline。这台机器还没上报模型清单；下面是同 runtime 其他 2 台节点报过的模型，点选或用它们开头手输（别的节点的清单，本机未必装了同一个 Provider，选错会拒绝运行）。",
      undefined,
    ],
    [
      "an agent-node too old to report",
      { ...daemon, node_version: "2.5.0-preview.159" },
      [],
      [],
      "daemon_offline。这台节点的 agent-node 2.5.0-preview.159 不会自动上报模型清单（需 ≥ 2.5.0-preview.160，升级后 3 分钟内生效）—— 现在仍可手输 provider/model。",
      undefined,
    ],
    ["nothing anywhere, tried again in 20 s", { ...daemon, node_version: "2.5.0-preview.160" }, [], [], "daemon_offline。这台机器也还没上报过模型清单 —— 仍可手输 provider/model；20 秒后会自动再试一次。", 20000],
  ])("%s", async (_name, node, nodes, keys, note, retry) => {
    const list = await load(node, { peers: async () => nodes });
    expect(list.models?.map((m) => m.key)).toEqual(keys);
    expect(list.note).toBe(note);
    expect(list.retryAfterMs).toBe(retry);
  });

  it("a node without a daemon reads only its own report", async () => {
    let asked = 0;
    const list = await load(v2, { peers: async () => ((asked += 1), peers) });
    expect([list.models, asked, list.retryAfterMs]).toEqual([[], 0, 20000]);
    expect((await load({ ...v2, opencode_catalog: ["p/own"] })).models?.map((m) => m.key)).toEqual(["p/own"]);
  });

  it("a failed read of the other nodes falls through to the note", async () => {
    const list = await load(daemon, { peers: async () => Promise.reject(new Error("HTTP 500")) });
    expect(list.retryAfterMs).toBe(20000);
  });

  it("counts each other node once and keeps each model once", () => {
    expect(peerReportedModels(peers, "n1", "opencode-cli")).toMatchObject({ nodes: 2, models: [{ key: "p/a" }, { key: "q/b" }] });
  });
});

describe("notes of OpenCode nodes that are not V2", () => {
  it.each([
    ["V1", { runtime: "opencode-cli", opencode_generation: "v1", suggested_models: ["opencode/a"] }, "候选来自内置列表,可能滞后于 OpenCode Zen 实际可用模型;选错会在重启后回件报错。", undefined],
    [
      "no generation",
      { runtime: "opencode-cli" },
      "这台节点没有声明 OpenCode 代际（gen=unset），模型清单可能读不到；把节点诊断行贴给它的运维就能定位。",
      "诊断行字段：gen=代际（v1 不报清单） · mode=共存/单飞 · catalog=清单上报 · agent=agent-node 版本 · net=网络 · client=客户端版本",
    ],
    ["another runtime", { runtime: "claude-code-cli" }, null, undefined],
  ])("%s", (_name, node, note, legend) => {
    const list = staticModelList(node, null, resolveNodeHotConfig(node, null, null), "x/current");
    expect([list.note, list.legend]).toEqual([note, legend]);
  });
});
