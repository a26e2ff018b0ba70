import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { runtimeWaitNotice, waitDuration } from "./waitNotice";
import * as R from "./waitReports";

const ID = "t-1.2(x)";
const failed = (result: string, fields: Partial<ChatRow> = {}): ChatRow => ({ task_id: ID, status: "failed", result, ...fields });
const notice = (result: string, fields: Partial<ChatRow> = {}) => runtimeWaitNotice(failed(result, fields), "coder");

describe("runtime wait notices", () => {
  const reports: Array<[string, string, string, number | null]> = [
    ["Codex queue", `${R.CODEX_PREFIX}任务 ${ID}${R.QUEUE_WAITED}12 分钟${R.QUEUE_NOT_STARTED}`, "codexQueue", 720_000],
    ["Codex not submitted", R.CODEX_PREFIX + R.NOT_SUBMITTED, "notSubmitted", null],
    ["Codex idle, short form", `${R.CODEX_PREFIX}任务 ${ID}${R.IDLE_SHORT_MID}90${R.IDLE_SHORT_END}`, "idle", 90_000],
    ["Codex idle, long form with the id", `${R.CODEX_PREFIX}任务[${ID}]${R.IDLE_LONG_MID}5 分钟${R.IDLE_LONG_END}`, "idle", 300_000],
    ["Codex idle, long form without an id", `${R.CODEX_PREFIX}任务${R.IDLE_LONG_MID}30 秒${R.IDLE_LONG_END}`, "idle", 30_000],
    ["OpenCode exited", R.OPENCODE_EXITED, "openCodeExited", null],
    ["OpenCode queue", `${R.OPENCODE_QUEUE_START}600000 ms${R.OPENCODE_QUEUE_END}${R.OPENCODE_SUFFIX}`, "openCodeQueue", 600_000],
    ["OpenCode reply, tagged", `[coder] ${R.OPENCODE_REPLY_START}10 分钟${R.OPENCODE_REPLY_END}${R.OPENCODE_SUFFIX}`, "openCodeReply", 600_000],
  ];
  it.each(reports)("%s", (_name, text, kind, ms) => {
    expect(notice(text)).toMatchObject({ kind, durationMs: ms });
  });

  it.each([
    ["another task's id", `${R.CODEX_PREFIX}任务 other${R.QUEUE_WAITED}12 分钟${R.QUEUE_NOT_STARTED}`],
    ["a 9-digit Codex count", `${R.CODEX_PREFIX}任务 ${ID}${R.QUEUE_WAITED}123456789 秒${R.QUEUE_NOT_STARTED}`],
    ["an id that is a pattern", `${R.CODEX_PREFIX}任务 t-1x2(x)${R.QUEUE_WAITED}12 分钟${R.QUEUE_NOT_STARTED}`],
    ["another id in brackets", `${R.CODEX_PREFIX}任务[zz]${R.IDLE_LONG_MID}5 分钟${R.IDLE_LONG_END}`],
    ["a retyped literal", `${R.CODEX_PREFIX}任务 ${ID} 超时(开始处理后连续 90${R.IDLE_SHORT_END}`],
  ])("no notice for %s", (_name, text) => {
    expect(notice(text)).toBeNull();
  });

  it("needs a failed, unstarted row of its own", () => {
    const queue = `${R.CODEX_PREFIX}任务 ${ID}${R.QUEUE_WAITED}12 分钟${R.QUEUE_NOT_STARTED}`;
    expect(notice(queue, { runtime_submitted_at: "2026-03-10 10:00:00" })).toBeNull();
    expect(notice(queue, { status: "replied" })).toBeNull();
    expect(notice(queue, { _proactive: true })).toBeNull();
    expect(notice(queue)?.original).toBe(queue);
    expect(notice(R.OPENCODE_EXITED)?.original).toBeNull();
  });

  it("names durations in whole minutes, seconds, else milliseconds", () => {
    expect([waitDuration(120_000), waitDuration(90_000), waitDuration(1500)]).toEqual([
      { key: "chat.codexIdle.minutes", n: 2 },
      { key: "chat.codexIdle.seconds", n: 90 },
      { key: "chat.openCodeWait.ms", n: 1500 },
    ]);
  });
});
