import { describe, expect, it } from "vitest";
import { translate } from "#/i18n/translate";
import { groupNodeTasks, nodeTaskEntry, nodeTaskSections, shortSessionId, type NodeTaskEntry } from "./group";
import { elapsedLabel, nodeTaskProgress, relativeTime } from "./progress";
import { entryPreview, taskCaption, taskPreview } from "./preview";
import { readQueueReceipt } from "./queueReceipt";
import { nodeTaskTimeline } from "./timeline";

const zh = (key: string, params?: Record<string, unknown>) => translate(key, params, "zh");
const NOW = Date.parse("2026-03-10T12:00:00Z");
const iso = (msAgo: number) => new Date(NOW - msAgo).toISOString();
const MIN = 60_000;
const HOUR = 60 * MIN;

let n = 0;
const row = (over: Record<string, unknown>) => ({ task_id: `t${++n}`, status: "running", from_name: "ann", to_name: "ada", content: "做点事", created_at: iso(HOUR), ...over });
const receipt = (over: Record<string, unknown> = {}) => ({ version: 1, phase: "waiting", queued_at: iso(30 * MIN), reported_at: iso(20 * MIN), deadline_at: iso(-HOUR), ...over });
const sectionsOf = (rows: unknown[]) => nodeTaskSections(groupNodeTasks(rows, "ada"), NOW);
const ids = (entries: NodeTaskEntry[]) => entries.map((e) => e.taskId);

describe("groupNodeTasks and the sections", () => {
  it("lists a queued reminder the agent sent itself only under reminders", () => {
    const mine = row({ status: "queued", from_name: "ada", to_name: "" });
    const s = sectionsOf([mine]);
    expect([ids(s.reminders), s.queued.length + s.started.length + s.unconfirmed.length + s.notStarted.length]).toEqual([[mine.task_id], 0]);
  });

  it("sorts work into the four sections and sets stale entries aside", () => {
    const started = row({ consumed_at: iso(10 * MIN) });
    const thinking = row({ stage: "thinking", started_at: iso(20 * MIN) });
    const unconfirmed = row({ status: "delivered", delivered_at: iso(5 * MIN) });
    const queued = row({ status: "queued", queue: receipt() });
    const plainQueued = row({ status: "pending" });
    const held = row({ status: "queued", queue: receipt({ phase: "not_started", reason: "queue_full" }) });
    const failedUnstarted = row({ status: "failed", queue: receipt({ phase: "not_started" }) });
    const stale = row({ created_at: iso(25 * HOUR), consumed_at: iso(25 * HOUR) });
    const s = sectionsOf([started, thinking, unconfirmed, queued, plainQueued, held, failedUnstarted, stale, { status: "running" }]);
    expect(ids(s.started).sort()).toEqual([started.task_id, thinking.task_id].sort());
    expect(ids(s.unconfirmed)).toEqual([unconfirmed.task_id]);
    expect(ids(s.queued).sort()).toEqual([queued.task_id, plainQueued.task_id].sort());
    expect(ids(s.notStarted).sort()).toEqual([held.task_id, failedUnstarted.task_id].sort());
    expect([ids(s.stale), s.recent]).toEqual([[stale.task_id], []]);
  });

  it("orders running by start, oldest first, and finished by completion, newest first, cut to eight", () => {
    const late = row({ started_at: iso(5 * MIN) });
    const early = row({ started_at: iso(50 * MIN) });
    const untimed = row({ created_at: undefined });
    const finished = Array.from({ length: 9 }, (_, i) => row({ status: "replied", content: `回复 ${i}`, completed_at: iso((i + 1) * MIN) }));
    const g = groupNodeTasks([late, untimed, early, ...finished], "ada");
    expect(ids(g.running)).toEqual([early.task_id, late.task_id, untimed.task_id]);
    expect(ids(g.recent)).toEqual(finished.slice(0, 8).map((r) => r.task_id));
  });

  it("merges repeated finished lines but never one whose queue outcome is confirmed", () => {
    const a = row({ status: "done", content: "每日  巡检", completed_at: iso(MIN) });
    const b = row({ status: "done", content: "每日 巡检", completed_at: iso(2 * MIN) });
    const moved = row({ status: "failed", content: "每日 巡检", completed_at: iso(3 * MIN), queue: receipt({ phase: "not_started", outcome: "transferred" }) });
    const other = row({ status: "done", from_name: "bob", content: "每日 巡检", completed_at: iso(4 * MIN) });
    const recent = sectionsOf([a, b, moved, other]).recent;
    expect(recent.map((e) => [e.taskId, e.repeat])).toEqual([
      [a.task_id, 2],
      [moved.task_id, 1],
      [other.task_id, 1],
    ]);
  });
});

describe("readQueueReceipt", () => {
  const cases: Array<[string, Record<string, unknown>, boolean]> = [
    ["a waiting receipt", { status: "queued", queue: receipt() }, true],
    ["version 2", { status: "queued", queue: receipt({ version: 2 }) }, false],
    ["the task was consumed", { status: "queued", consumed_at: iso(MIN), queue: receipt() }, false],
    ["the task is thinking", { status: "running", stage: "thinking", queue: receipt() }, false],
    ["a reply arrived", { status: "queued", result: "ok", queue: receipt() }, false],
    ["a finished task", { status: "replied", queue: receipt() }, false],
    ["a failed task that never started", { status: "failed", queue: receipt({ phase: "not_started" }) }, true],
    ["a deadline before the queueing", { status: "queued", queue: receipt({ deadline_at: iso(HOUR) }) }, false],
    ["a negative count ahead", { status: "queued", queue: receipt({ waiting_ahead: -1 }) }, false],
    ["an unknown phase", { status: "queued", queue: receipt({ phase: "lost" }) }, false],
  ];
  it.each(cases)("%s", (_, r, valid) => {
    expect(readQueueReceipt(r) !== null).toBe(valid);
  });
});

const entry = (over: Record<string, unknown>) => nodeTaskEntry(row(over)) as NodeTaskEntry;

describe("nodeTaskProgress", () => {
  const cases: Array<[string, Record<string, unknown>, string]> = [
    ["held for a full queue", { status: "queued", queue: receipt({ phase: "not_started", reason: "queue_full" }) }, "队列已满，任务已保留，尚未开工"],
    ["left the queue", { status: "queued", queue: receipt({ phase: "not_started" }) }, "已退出排队，未开工，不会自动重试"],
    ["past the queue deadline", { status: "queued", queue: receipt({ deadline_at: iso(MIN) }) }, "已到排队时限，正在核实是否开工"],
    ["waiting with a next report", { status: "queued", queue: receipt({ next_update_at: "2026-03-10T12:30:00Z" }) }, "已等 30 分钟 · 20:30 再报进度"],
    ["just queued, next report passed", { status: "queued", queue: receipt({ queued_at: iso(30_000), reported_at: iso(20_000), next_update_at: iso(MIN) }) }, "刚进入队列 · 等待节点更新"],
    ["a tool step with its detail", { stage: "tool", detail: "完成 · 读取文件" }, "已读取文件"],
    ["a thinking step without detail", { stage: "thinking" }, "正在思考"],
    ["consumed", { consumed_at: iso(MIN) }, "已开工，等待下一条进度"],
    ["submitted", { runtime_submitted_at: iso(MIN) }, "已提交给模型，等待开始"],
    ["starting", { stage: "starting", delivered_at: iso(MIN) }, "正在准备，尚未确认开工"],
    ["delivered", { delivered_at: iso(MIN) }, "已送达，尚未确认开工"],
    ["nothing yet", {}, "等待节点接收"],
  ];
  it.each(cases)("%s", (_, over, text) => {
    expect(nodeTaskProgress(entry(over), NOW, zh)).toBe(text);
  });
});

describe("times", () => {
  const elapsed: Array<[number, string]> = [
    [59 * MIN, "59 分钟"],
    [2 * HOUR, "2 小时"],
    [2 * HOUR + 5 * MIN, "2 小时 5 分钟"],
    [49 * HOUR, "2 天 1 小时"],
    [48 * HOUR + 30 * MIN, "2 天"],
  ];
  it.each(elapsed)("elapsed %i ms", (ms, text) => expect(elapsedLabel(ms, zh)).toBe(text));

  const relative: Array<[string | null, string]> = [
    [iso(59_000), "刚刚"],
    [iso(5 * MIN), "5 分钟前"],
    [iso(23 * HOUR), "23 小时前"],
    [iso(25 * HOUR), "1 天前"],
    [iso(-MIN), ""],
    ["yesterday", ""],
    ["2026-03-10 11:00:00", "1 小时前"],
  ];
  it.each(relative)("relative %s", (value, text) => expect(relativeTime(value, NOW, zh)).toBe(text));

  it("joins the timeline in local clock times and leaves out a held queueing", () => {
    const times = { created_at: "2026-03-10T01:00:00Z", delivered_at: "2026-03-10 01:01:00", consumed_at: "2026-03-10T01:05:00Z" };
    expect(nodeTaskTimeline(entry(times), zh)).toBe("09:00 发出  ·  09:01 送达  ·  09:05 开工");
    const held = entry({ status: "queued", created_at: "2026-03-10T01:00:00Z", queue: receipt({ phase: "not_started", reason: "sender_limit", queued_at: "2026-03-10T01:00:30Z", reported_at: "2026-03-10T01:02:00Z", deadline_at: "2026-03-10T02:00:00Z" }) });
    expect(nodeTaskTimeline(held, zh)).toBe("09:00 发出  ·  09:02 反馈");
  });
});

describe("previews", () => {
  const cases: Array<[string, string, string, string]> = [
    ["the sender's own route header", "【Ann → ada｜周报】请汇总", "ann", "周报 请汇总"],
    ["a route header without extra", "【ann -> ada】请汇总", "ann", "请汇总"],
    ["someone else's route header stays", "【bob → ada】请汇总", "ann", "【bob → ada】请汇总"],
    ["markdown reduced to its text", "# 标题\n> **重点** 看 [文档](http://x) 和 ![图](a.png) `code` ⭐", "ann", "标题 重点 看 文档 和 图 code"],
    ["fenced code removed", "前\n```\nrm -rf /\n```\n后", "ann", "前 后"],
    ["nothing left", "```\nx\n```", "ann", "(空任务)"],
  ];
  it.each(cases)("%s", (_, text, sender, preview) => expect(taskPreview(text, sender)).toBe(preview));

  it("cuts by code points without splitting a surrogate pair", () => {
    const long = "😀".repeat(200);
    expect([...taskPreview(long, "")]).toHaveLength(160);
    expect(taskPreview(long, "").endsWith("😀…")).toBe(true);
  });

  it("takes attachment hints out of the caption", () => {
    const text = "看看这个\n\n📎 附件 report.pdf（application/pdf）\n服务器路径: /srv/a\nAPI: GET /api/files/a\n谢谢";
    expect(taskCaption(text)).toEqual({ text: "看看这个\n\n谢谢", attachments: ["report.pdf"] });
    expect(entryPreview("📎 附件 a.png（image/png）\nAPI: GET /x", "", "ann")).toBe("a.png");
  });

  it("shortens a long session id", () => {
    expect([shortSessionId("abcdefgh12345678wxyz"), shortSessionId("abcdefgh12345678")]).toEqual(["abcdefgh…wxyz", "abcdefgh12345678"]);
  });

  it("builds the summary from the first line and keeps a valid thread id only", () => {
    const e = entry({ content: "\n  第一行  \n第二行", thread_id: "th:1" });
    const bad = entry({ content: "", thread_id: "th 1" });
    expect([e.summary, e.threadId, bad.summary, bad.threadId, entry({ from_name: "" }).from]).toEqual(["第一行", "th:1", "(空任务)", null, "hub"]);
  });
});
