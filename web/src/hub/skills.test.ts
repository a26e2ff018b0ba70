// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { setLanguagePreference } from "#/i18n/translate";
import { fetchCalls, reply } from "./fakeFetchCalls";
import {
  createHubSkill,
  fetchHubSkillDetail,
  fetchHubSkills,
  getNodeSkillRequestStatus,
  installNodeSkill,
  reviewHubSkill,
  uninstallNodeSkill,
  updateHubSkill,
  waitForNodeSkillRequest,
  type SkillRequestStatus,
} from "./skills";

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "net 1" };
const { urlOf, initOf } = fetchCalls(fetchMock);

beforeEach(() => {
  fetchMock.mockReset();
  setLanguagePreference("zh");
});

describe("skills catalogue calls", () => {
  it("lists with the network, pending skills and a trimmed search, encoded", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, reviewer: "yes", skills: [{ id: "s1" }], pending_count: 2 }));
    expect(await fetchHubSkills(cfg, { includePending: true, limit: 20, query: "  pdf tools " })).toEqual({ ok: true, reviewer: false, skills: [{ id: "s1" }], pending_count: 2 });
    expect(urlOf(0)).toBe("http://hub/api/skills?network_id=net%201&include_pending=1&limit=20&query=pdf%20tools");
  });

  // Each call's answer to the Hub's refusals, in the order they are checked.
  const calls = {
    list: () => fetchHubSkills(cfg),
    detail: () => fetchHubSkillDetail(cfg, "s/1"),
    create: () => createHubSkill(cfg, { name: " N ", slug: "n", version: "1", content: "c" }),
    review: () => reviewHubSkill(cfg, "s1", { decision: "approve" }),
    update: () => updateHubSkill(cfg, "s1", { status: "active" }),
    install: () => installNodeSkill(cfg, "node_a", "s1"),
    uninstall: () => uninstallNodeSkill(cfg, "node_a", "pdf-tools"),
  };
  it.each<[keyof typeof calls, number, unknown, Record<string, unknown>]>([
    ["list", 404, {}, { ok: false, unsupported: true, error: "当前 Hub 版本还没有技能目录接口，请先升级 Hub" }],
    ["list", 200, "", { ok: false, unsupported: true, error: "当前 Hub 版本还没有技能目录接口，请先升级 Hub" }],
    ["list", 405, {}, { ok: false, error: "HTTP 405" }],
    ["list", 403, {}, { ok: false, forbidden: true, error: "没有权限查看这个网络的技能目录" }],
    ["list", 200, { ok: true }, { ok: false, error: "Hub 返回空响应" }],
    ["detail", 501, {}, { ok: false, unsupported: true, error: "当前 Hub 版本暂不支持查看技能正文" }],
    ["detail", 403, { error: "not_member" }, { ok: false, forbidden: true, error: "not_member" }],
    ["detail", 200, { ok: true, skill: { content: 3 } }, { ok: false, error: "技能正文为空" }],
    ["create", 405, {}, { ok: false, unsupported: true, error: "当前 Hub 版本暂不支持新建技能" }],
    ["create", 409, {}, { ok: false, conflict: true, error: "该标识与版本已存在" }],
    ["create", 500, { error: "db_down" }, { ok: false, error: "db_down" }],
    ["review", 403, {}, { ok: false, forbidden: true, error: "仅管理员可审核技能" }],
    ["update", 404, {}, { ok: false, unsupported: true, error: "当前 Hub 版本暂不支持修改技能同步设置" }],
    ["install", 403, {}, { ok: false, forbidden: true, error: "没有权限向该节点安装技能" }],
    ["install", 200, { ok: true }, { ok: false, error: "Hub 返回空响应" }],
    ["install", 200, { ok: true, request_id: "r1" }, { ok: true, request_id: "r1", status: "pending" }],
    ["uninstall", 501, {}, { ok: false, unsupported: true, error: "当前 Hub 版本暂不支持卸载技能" }],
  ])("%s answered %i %j", async (call, status, body, expected) => {
    fetchMock.mockReturnValueOnce(reply(body, status));
    expect(await calls[call]()).toEqual(expected);
  });

  it("answers an exception's message", async () => {
    fetchMock.mockRejectedValueOnce(new Error("pooled_fetch: connection refused"));
    expect(await fetchHubSkills(cfg)).toEqual({ ok: false, error: "pooled_fetch: connection refused" });
  });

  it("sends trimmed fields and encodes every id", async () => {
    fetchMock.mockImplementation(() => reply({ ok: true, skill: { id: "x", content: "c" } }));
    await createHubSkill(cfg, { name: " Name ", slug: " n ", version: " 1.0 ", content: " body ", auto_sync_network: false });
    expect(JSON.parse(String(initOf(0).body))).toEqual({ name: "Name", slug: "n", version: "1.0", description: "", content: " body ", network_id: "net 1", auto_sync_network: false });
    await reviewHubSkill(cfg, "a/b", { decision: "reject", review_note: "  " });
    expect(urlOf(1)).toBe("http://hub/api/skills/a%2Fb/review?network_id=net%201");
    expect(JSON.parse(String(initOf(1).body))).toEqual({ decision: "reject", network_id: "net 1" });
    await installNodeSkill(cfg, "node/../x", "s1");
    expect(urlOf(2)).toBe("http://hub/api/nodes/node%2F..%2Fx/skills/install?network_id=net%201");
    expect(await fetchHubSkillDetail(cfg, "s1")).toEqual({ ok: true, skill: { id: "x", content: "c" } });
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ["a blank skill", () => fetchHubSkillDetail(cfg, " "), "缺少技能标识"],
    ["an install without a node", () => installNodeSkill(cfg, "", "s1"), "缺少节点或技能标识"],
    ["a slug with a leading blank", () => uninstallNodeSkill(cfg, "node_a", " a"), "技能标识格式不合法"],
    ["an upper-case slug", () => uninstallNodeSkill(cfg, "node_a", "A"), "技能标识格式不合法"],
    ["a slug of 65 characters", () => uninstallNodeSkill(cfg, "node_a", "a".repeat(65)), "技能标识格式不合法"],
    ["a blank request", () => getNodeSkillRequestStatus(cfg, "node_a", ""), "缺少请求标识"],
  ])("refuses %s without a request", async (_name, call, error) => {
    expect(await call()).toEqual({ ok: false, error });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("reads a request's status, an unknown one as failed", async () => {
    fetchMock.mockReturnValueOnce(reply({ ok: true, request_id: "r1", status: "exploded", content: "log" }));
    expect(await getNodeSkillRequestStatus(cfg, "node_a", "r1")).toEqual({ ok: true, request_id: "r1", status: "failed", result: undefined, result_content: "log", error: null });
  });
});

describe("waiting for a node's skill request", () => {
  const status = (s: string): SkillRequestStatus => ({ ok: true, request_id: "r1", status: s, result: null, result_content: null, error: null });

  async function wait(answers: SkillRequestStatus[], maxWaitMs: number, cancelAfter?: number) {
    let clock = 0;
    let reads = 0;
    const slept: number[] = [];
    const result = await waitForNodeSkillRequest(cfg, "node_a", "r1", {
      maxWaitMs,
      now: () => clock,
      sleep: async (ms) => {
        slept.push(ms);
        clock += ms;
      },
      isCancelled: () => cancelAfter !== undefined && reads >= cancelAfter,
      read: async () => answers[Math.min(reads++, answers.length - 1)],
    });
    return { result, slept, reads };
  }

  it("reads with growing delays, the last repeated, until a final answer", async () => {
    const run = await wait([status("pending"), status("in_progress"), ...Array(5).fill(status("in_progress")), status("done")], 60000);
    expect(run.result).toMatchObject({ ok: true, status: "done" });
    expect(run.slept).toEqual([300, 500, 800, 1200, 1500, 1500, 1500]);
  });

  it("gives up past the longest wait with the node's time-out", async () => {
    const run = await wait([status("in_progress")], 2000);
    expect(run.result).toEqual({ ok: true, request_id: "r1", status: "timeout", error: "节点响应超时" });
    // The last wait is cut to what is left.
    expect(run.slept).toEqual([300, 500, 800, 400]);
  });

  it("stops before the next read once cancelled, and returns a failure as it is", async () => {
    expect((await wait([status("pending")], 60000, 2)).result).toEqual({ ok: false, error: "已取消" });
    expect((await wait([{ ok: false, error: "HTTP 500" }], 60000)).result).toEqual({ ok: false, error: "HTTP 500" });
  });
});
