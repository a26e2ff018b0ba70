import { beforeEach, describe, expect, it, vi } from "vitest";
import { forgetMentionAgents, loadMentionAgents, MENTION_AGENTS_FRESH_MS, type MentionSources } from "./mentionAgents";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "net" };
const sessions = [{ alias: "codex", status: "online" }, { alias: "runner", status: "offline" }];
const nodes = [{ alias: "codex", display_name: "Codex 助手", description: "\n写代码\n第二行" }, { alias: "host", kind: "host-supervisor" }];
const sources = (over: Partial<MentionSources> = {}): MentionSources => ({ sessions: vi.fn(async () => sessions), nodes: vi.fn(async () => nodes), ...over });
const fail = async (): Promise<never> => {
  throw new Error("down");
};

beforeEach(forgetMentionAgents);

describe("the agents of the mention list", () => {
  it("merges sessions and nodes, one read per minute, concurrent openings sharing it", async () => {
    let now = 0;
    const s = sources();
    const [a, b] = await Promise.all([loadMentionAgents(cfg, s, () => now), loadMentionAgents(cfg, s, () => now)]);
    expect(a).toBe(b);
    expect(a).toEqual([
      { alias: "codex", label: "Codex 助手", description: "写代码", role: undefined, online: true },
      { alias: "runner", label: "runner", description: "", online: false },
    ]);
    now = MENTION_AGENTS_FRESH_MS - 1;
    await loadMentionAgents(cfg, s, () => now);
    expect(s.sessions).toHaveBeenCalledTimes(1);
    now = MENTION_AGENTS_FRESH_MS;
    await loadMentionAgents(cfg, s, () => now);
    expect(s.sessions).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["the status read fails: the nodes are offered, all offline", { sessions: fail }, [["codex", false]]],
    ["the node read fails: the sessions are offered", { nodes: fail }, [["codex", true], ["runner", false]]],
  ] as const)("%s", async (_, over, want) => {
    const agents = await loadMentionAgents(cfg, sources(over));
    expect(agents?.map((a) => [a.alias, a.online])).toEqual(want);
  });

  it("is a failure only when both reads fail, and asks again next time", async () => {
    expect(await loadMentionAgents(cfg, sources({ sessions: fail, nodes: fail }))).toBeNull();
    expect(await loadMentionAgents(cfg, sources())).toHaveLength(2);
  });

  it("keeps accounts apart", async () => {
    const s = sources();
    await loadMentionAgents(cfg, s);
    await loadMentionAgents({ ...cfg, token: "other" }, s);
    expect(s.nodes).toHaveBeenCalledTimes(2);
  });
});
