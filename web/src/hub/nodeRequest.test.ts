// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  classifyRulesLongPollResponse,
  compareNodeVersion,
  forgetNoLongPoll,
  hasUnsavedChanges,
  lacksLongPoll,
  nextPollDelayMs,
  predictedRulesFileName,
  rememberNoLongPoll,
  requestIdToFollow,
  resultProblem,
  rulesFileTarget,
  rulesStatusMessage,
  rulesSupport,
  waitForRulesFileResult,
  type WaitDeps,
} from "./nodeRequest";

const cfg = { serverUrl: "http://Hub.example/", token: "tok", networkId: "net" };

beforeEach(() => {
  setLanguagePreference("zh");
  forgetNoLongPoll();
});

describe("node versions", () => {
  it.each([
    ["2.5.0", "2.5.0-preview.999", 1],
    ["2.5.0-preview.57", "2.5.0-preview.58", -1],
    ["v2.5.0-preview.58", "2.5.0-preview.58", 0],
    ["2.10.0", "2.9.9", 1],
    ["2.5", "2.5.0", null],
    ["2.5.0-beta.1", "2.5.0", null],
  ])("%s against %s", (a, b, sign) => {
    const cmp = compareNodeVersion(a, b);
    expect(cmp === null ? null : Math.sign(cmp)).toBe(sign);
  });

  it.each([
    [{ rules_file_capable: true }, "capable"],
    [{ agent: "agent-node:codex", version: "2.5.0-preview.57" }, "unsupported"],
    [{ agent: "agent-node:codex", version: "2.5.0" }, "supported"],
    [{ agent: "agent-node:codex", version: "2.5" }, "unknown"],
    [{ agent: "claude-code", version: "2.3.0-preview.110" }, "unsupported"],
    [{ agent: "claude-code", version: "2.3.0-preview.111" }, "unknown"],
  ])("support of %j", (session, support) => expect(rulesSupport(session)).toBe(support));
});

describe("protocol rules", () => {
  it.each([
    [999, 200],
    [1000, 350],
    [2499, 350],
    [2500, 600],
    [4999, 600],
    [19999, 1200],
    [20000, 3000],
  ])("poll delay after %i ms", (elapsed, delay) => expect(nextPollDelayMs(elapsed)).toBe(delay));

  it.each([
    [404, '{"ok":false,"error":"request_not_found"}', "final"],
    [404, "not here", "unsupported"],
    [405, "", "unsupported"],
    [501, "", "unsupported"],
    [200, "<html>", "unsupported"],
    [200, '{"ok":true,"status":"done"}', "unsupported"],
    [401, '{"error":"bad token"}', "final"],
    [403, "", "final"],
    [429, "", "transient"],
    [503, "", "transient"],
    [200, '{"ok":true,"status":"pending","request_id":"r1"}', "result"],
  ])("long-poll answer %i %s", (status, body, kind) => expect(classifyRulesLongPollResponse(status, body).kind).toBe(kind));

  it("a 403 without a body says its status; a refusal names its error", () => {
    expect(classifyRulesLongPollResponse(403, "")).toEqual({ kind: "final", result: { ok: false, error: "HTTP 403" } });
    expect(classifyRulesLongPollResponse(401, '{"error":"bad token"}')).toEqual({ kind: "final", result: { ok: false, error: "bad token" } });
  });

  it("remembers at most 32 servers without long polling, by their lower-cased address, evicting the oldest", () => {
    for (let i = 0; i < 33; i++) rememberNoLongPoll(`http://hub-${i}/`);
    expect(lacksLongPoll("http://hub-0")).toBe(false);
    expect(lacksLongPoll("HTTP://HUB-1")).toBe(true);
    expect(lacksLongPoll("http://hub-32///")).toBe(true);
  });

  it("follows the new request, else the one already running", () => {
    expect(requestIdToFollow({ ok: true, request_id: "r1", op: "read" })).toBe("r1");
    expect(requestIdToFollow({ ok: false, error: "busy", existing_request_id: "r0" })).toBe("r0");
    expect(requestIdToFollow({ ok: false, error: "busy" })).toBeNull();
  });

  it.each([
    [{ ok: true, status: "done", content: null, content_purged: true }, "read", "内容已过期，请点「重新读取」"],
    [{ ok: true, status: "done" }, "read", "内容已过期，请点「重新读取」"],
    [{ ok: true, status: "done" }, "write", null],
    [{ ok: true, status: "done", content: "# x" }, "read", null],
    [{ ok: true, status: "failed", error: "boom" }, "read", null],
    [{ ok: true, status: "timeout" }, "read", null],
    [{ ok: true, status: "in_progress" }, "read", "还在等节点响应，请稍后点「重新读取」"],
    [{ ok: true, status: "weird" }, "read", "Hub 返回了这一版 app 认不出的状态「weird」，请点「重新读取」；仍不行请升级 app"],
    [{ ok: false, error: "request_not_found" }, "read", "Hub 上找不到这次请求（可能已过期），请点「重新读取」"],
    [{ ok: false, error: "cancelled" }, "read", ""],
  ] as const)("problem of %j (%s)", (result, op, text) => expect(resultProblem(result, op)).toBe(text));

  it.each([
    [{ ok: true, status: "pending" }, "read", "正在向节点读取 AGENTS.md…"],
    [{ ok: true, status: "in_progress" }, "write", "正在写入 AGENTS.md…"],
    [{ ok: true, status: "done" }, "write", "AGENTS.md 已保存到节点工作目录"],
    [{ ok: true, status: "done", exists: false }, "read", "节点工作目录下还没有 AGENTS.md，保存后会新建"],
    [{ ok: true, status: "done", exists: true }, "read", null],
    [{ ok: true, status: "failed", error: "disk full" }, "write", "节点写入失败：disk full"],
    [{ ok: true, status: "failed" }, "read", "节点读取失败：未说明原因"],
  ] as const)("status message of %j (%s)", (result, op, text) => expect(rulesStatusMessage({ result, op, fileName: "AGENTS.md" })).toBe(text));

  it("a time-out blames the link for a capable node and the version otherwise", () => {
    expect(rulesStatusMessage({ result: { ok: true, status: "timeout" }, op: "read", capable: true, version: "2.5.1" })).toContain("它的版本（v2.5.1）支持规则文件");
    expect(rulesStatusMessage({ result: { ok: true, status: "timeout" }, op: "read" })).toMatch(/^节点 60 秒内没有响应：可能离线/);
  });

  it.each([
    [{ node: { node_id: "n1", alias: "a", runtime: "codex" }, session: { agent: "agent-node:codex" } }, { node_id: "n1", alias: "a", runtime: "codex" }],
    [{ node: { alias: "a" }, session: { rules_file_capable: true } }, { alias: "a" }],
    [{ node: { node_id: "n1", alias: "a" }, session: { agent: "claude-code" } }, { node_id: "n1" }],
    [{ readOnly: true, node: { node_id: "n1", alias: "a" }, session: { agent: "claude-code" } }, null],
    [{ node: { alias: "a" }, session: null }, null],
  ])("rules target of %j", (input, target) => expect(rulesFileTarget(input)).toEqual(target));

  it.each([
    ["claude-agent-sdk", undefined, "CLAUDE.md"],
    ["", "agent-node:claude-code-cli", "CLAUDE.md"],
    ["codex-sdk", undefined, "AGENTS.md"],
  ])("predicted file of %s/%s", (runtime, agent, name) => expect(predictedRulesFileName(runtime, agent)).toBe(name));

  it("a draft is unsaved when it differs, or has any text where the node has none", () => {
    expect(hasUnsavedChanges("", null)).toBe(false);
    expect(hasUnsavedChanges("x", null)).toBe(true);
    expect(hasUnsavedChanges("a", "a")).toBe(false);
    expect(hasUnsavedChanges("", "a")).toBe(true);
  });
});

// A scripted Hub on a fake clock: each step answers one long-poll round or
// one tool poll and advances the clock by its duration.
type Step = { longPoll?: { status: number; body: unknown }; poll?: unknown; takes?: number; hang?: boolean };
function scripted(steps: Step[]) {
  let now = 0;
  const calls: string[] = [];
  const sleeps: number[] = [];
  const take = (kind: string) => {
    const step = steps.shift();
    if (!step) throw new Error(`unscripted ${kind}`);
    calls.push(kind);
    now += step.takes ?? 0;
    return step;
  };
  const deps: WaitDeps = {
    now: () => now,
    sleep: async (ms) => {
      sleeps.push(ms);
      now += ms;
    },
    poll: async () => {
      const step = take("poll");
      if (step.hang) {
        now += 15000;
        return new Promise(() => {});
      }
      return step.poll as never;
    },
    longPoll: async (_cfg, _rid, waitMs, deadlineMs) => {
      const step = take(`long:${waitMs}/${deadlineMs}`);
      const body = step.longPoll!.body;
      return { status: step.longPoll!.status, body: typeof body === "string" ? body : JSON.stringify(body) };
    },
  };
  return { deps, calls, sleeps };
}

describe("waiting for a request", () => {
  it("long-polls until the result is terminal, spacing rounds the Hub answered at once", async () => {
    const hub = scripted([
      { longPoll: { status: 200, body: { ok: true, request_id: "r", status: "pending" } }, takes: 50 },
      { longPoll: { status: 200, body: { ok: true, request_id: "r", status: "in_progress" } }, takes: 10000 },
      { longPoll: { status: 200, body: { ok: true, request_id: "r", status: "done", content: "# hi" } }, takes: 300 },
    ]);
    const result = await waitForRulesFileResult(cfg, "r", { deps: hub.deps });
    expect(result).toMatchObject({ ok: true, status: "done", content: "# hi" });
    expect(hub.calls).toEqual(["long:10000/15000", "long:10000/15000", "long:10000/15000"]);
    expect(hub.sleeps).toEqual([200]);
  });

  it("a 404 without request_not_found switches that server to polling for the rest of the page's life", async () => {
    const hub = scripted([
      { longPoll: { status: 404, body: "no route" }, takes: 5 },
      { poll: { ok: true, request_id: "r", status: "pending" }, takes: 5 },
      { poll: { ok: true, request_id: "r", status: "done", content: "x" }, takes: 5 },
    ]);
    expect(await waitForRulesFileResult(cfg, "r", { deps: hub.deps })).toMatchObject({ status: "done" });
    expect(hub.calls).toEqual(["long:10000/15000", "poll", "poll"]);
    expect(lacksLongPoll("http://hub.example")).toBe(true);

    const again = scripted([{ poll: { ok: true, request_id: "r2", status: "done", content: "y" } }]);
    await waitForRulesFileResult(cfg, "r2", { deps: again.deps });
    expect(again.calls).toEqual(["poll"]);
  });

  it("a request the Hub does not know ends at once", async () => {
    const hub = scripted([{ longPoll: { status: 404, body: { ok: false, error: "request_not_found" } } }]);
    expect(await waitForRulesFileResult(cfg, "r", { deps: hub.deps })).toEqual({ ok: false, error: "request_not_found" });
  });

  it("the last round asks only for the time left, at least a second; the overall limit names the last failure", async () => {
    const hub = scripted([
      { longPoll: { status: 503, body: "" }, takes: 64000 },
      { longPoll: { status: 200, body: { ok: true, request_id: "r", status: "pending" } }, takes: 2400 },
      { longPoll: { status: 200, body: { ok: true, request_id: "r", status: "pending" } }, takes: 1000 },
    ]);
    const result = await waitForRulesFileResult(cfg, "r", { deps: hub.deps });
    expect(hub.calls).toEqual(["long:10000/15000", "long:3000/15000", "long:1000/15000"]);
    expect(result).toEqual({ ok: false, error: "等待节点响应超时（最后一次：HTTP 503）" });
  });

  it("a transient poll failure keeps polling; a lasting one ends the wait", async () => {
    rememberNoLongPoll(cfg.serverUrl);
    const hub = scripted([
      { poll: { ok: false, error: "upstream", transient: true }, takes: 100 },
      { poll: { ok: false, error: "denied" }, takes: 100 },
    ]);
    expect(await waitForRulesFileResult(cfg, "r", { deps: hub.deps })).toEqual({ ok: false, error: "denied" });
  });

  it("cancellation ends the wait with the cancelled error", async () => {
    rememberNoLongPoll(cfg.serverUrl);
    const controller = new AbortController();
    const hub = scripted([{ poll: { ok: true, request_id: "r", status: "pending" } }]);
    hub.deps.sleep = (_ms, signal) =>
      new Promise((_resolve, reject) => {
        signal?.addEventListener("abort", () => reject(new Error("aborted")));
        controller.abort();
      });
    expect(await waitForRulesFileResult(cfg, "r", { signal: controller.signal, deps: hub.deps })).toEqual({ ok: false, error: "cancelled" });
  });
});
