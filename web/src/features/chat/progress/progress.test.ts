import { describe, expect, it } from "vitest";
import type { TaskStageEvent } from "#/hub/streams/taskStage";
import type { ChatRow } from "../model/chatRow";
import { idleRecipients } from "./idleRecipients";
import { applyStageOverlaysToMessages, mergeStageIntoRow, recordStageOverlay, MAX_STAGE_OVERLAYS, type StageOverlays } from "./overlay";
import { classifyChatProviderError, detectChatItemProviderError } from "./providerError";
import { queueDisplay, queueRefreshDelayMs } from "./queueDisplay";
import { readQueueReceipt } from "./queueReceipt";
import { hasEarlierActiveTaskInMessages, nextSlowHintDelayMs, resolveChatWaitingState, selectActiveExecutingMessage } from "./waiting";

const T0 = Date.parse("2026-03-10T10:00:00Z");
const at = (ms: number) => new Date(T0 + ms).toISOString();
const RID = "0b9f5b8e-2c1d-4f3a-9e8d-7c6b5a4f3e2d";

describe("waiting state per runtime", () => {
  const row = (fields: Partial<ChatRow>): ChatRow => ({ task_id: "t1", created_at: at(0), status: "delivered", ...fields });
  const receipt = { version: 1, phase: "waiting", queued_at: at(0), reported_at: at(1000), deadline_at: at(600_000), receipt_id: RID };
  // [case, row, runtime, extra input, now, stage]
  const cases: Array<[string, Partial<ChatRow>, string, Record<string, unknown>, number, string | null]> = [
    ["failed family", { status: "timeout" }, "codex", {}, 1000, "failed"],
    ["ended family", { status: "canceled" }, "codex", {}, 1000, "ended"],
    ["a reply ends waiting", { status: "running", result: "done" }, "codex", {}, 1000, null],
    ["remote thinking", { stage: "thinking", status: "running" }, "codex", {}, 1000, "thinking"],
    ["consumed is thinking for any runtime", { consumed_at: at(500) }, "opencode", {}, 1000, "thinking"],
    ["a valid receipt queues", { status: "queued", queue: receipt }, "codex", {}, 60_000, "queued"],
    ["a receipt past its deadline awaits", { status: "queued", queue: receipt }, "codex", {}, 700_000, "awaiting"],
    ["a not-started receipt awaits", { status: "queued", queue: { ...receipt, phase: "not_started" } }, "codex", {}, 1000, "awaiting"],
    ["OpenCode submitted", { runtime_submitted_at: at(500) }, "opencode-cli", {}, 1000, "submitted"],
    ["other runtime submitted thinks", { runtime_submitted_at: at(500) }, "codex", {}, 1000, "thinking"],
    ["OpenCode started behind an earlier message", { status: "acked" }, "opencode", { hasEarlierActiveTask: true }, 1000, "queued"],
    ["OpenCode starting, fresh", { stage: "starting", started_at: at(0) }, "opencode", {}, 4999, "starting"],
    ["OpenCode starting, slow", { stage: "starting", started_at: at(0) }, "opencode", {}, 5000, "awaiting"],
    ["other runtime started", { status: "acked" }, "codex", {}, 1000, "starting"],
    ["queued status", { status: "queued" }, "codex", {}, 1000, "queued"],
    ["queue ahead", { queue_ahead: 2 }, "codex", {}, 1000, "queued"],
    ["behind an earlier message", {}, "codex", { hasEarlierActiveTask: true }, 1000, "queued"],
    ["newest waiting while the agent works", {}, "codex", { isLatestWaiting: true, sessionStatus: "working" }, 1000, "queued"],
    ["newest waiting, delivered an hour ago", {}, "codex", { isLatestWaiting: true, sessionStatus: "busy" }, 3_600_000, "delivered"],
    ["delivered", {}, "codex", { sessionStatus: "idle" }, 1000, "delivered"],
  ];
  it.each(cases)("%s", (_name, fields, runtime, extra, now, stage) => {
    const state = resolveChatWaitingState({ task: row(fields), runtime, nowMs: T0 + now, ...extra });
    expect(state?.stage ?? null).toBe(stage);
  });

  it("shows the slow-start hint from 5 s after the start, never for an offline session", () => {
    const task = row({ status: "acked", stage: "starting", started_at: at(0) });
    const hint = (now: number, sessionStatus = "online") => resolveChatWaitingState({ task, runtime: "codex", sessionStatus, nowMs: T0 + now })?.slowHint;
    expect([hint(4999), hint(5000), hint(600_000), hint(600_001), hint(6000, "offline")]).toEqual([false, true, true, false, false]);
    expect(nextSlowHintDelayMs([task], T0 + 1000)).toBe(4040);
    expect(nextSlowHintDelayMs([task], T0 + 6000)).toBeNull();
  });

  it("counts earlier own messages as active only while recent and unanswered", () => {
    const mine = row({ task_id: "t2", created_at: at(60_000) });
    const earlier = (fields: Partial<ChatRow>) => [row({ task_id: "t1", ...fields }), mine];
    const active = (rows: ChatRow[], now: number) => hasEarlierActiveTaskInMessages(rows, mine, T0 + now);
    expect(active(earlier({}), 599_999)).toBe(true);
    expect(active(earlier({}), 600_000)).toBe(false);
    expect(active(earlier({ status: "running" }), 21_599_999)).toBe(true);
    expect(active(earlier({ result: "ok" }), 1000)).toBe(false);
    expect(active(earlier({ _localId: "l1" }), 1000)).toBe(false);
    expect(active([mine, row({ task_id: "t3", created_at: at(120_000) })], 130_000)).toBe(false);
  });

  it("shows the OpenCode message furthest along, then the earliest started", () => {
    const rows = [row({ task_id: "a", status: "running", started_at: at(0) }), row({ task_id: "b", status: "running", started_at: at(10), runtime_submitted_at: at(20) })];
    expect(selectActiveExecutingMessage(rows, "opencode")?.task_id).toBe("b");
    expect(selectActiveExecutingMessage(rows, "codex")?.task_id).toBe("a");
    expect(selectActiveExecutingMessage([row({ task_id: "c" })], "codex")?.task_id).toBe("c");
  });
});

describe("stage overlays", () => {
  const signal = (fields: Partial<TaskStageEvent>): TaskStageEvent => ({
    task_id: "t1", to: "bot", from: "me", status: "running", started_at: null, runtime_submitted_at: null, consumed_at: null,
    stage_updated_at: null, queue_ahead: null, queueChanged: false, stage: null, detail: null, step_count: null, ...fields,
  });
  const row: ChatRow = { task_id: "t1", status: "running", stage: "tool", detail: "调用工具: read", step_count: 4, stage_updated_at: at(5000), queue_ahead: 3 };

  it.each([
    ["an older update never wins, even with more steps", signal({ stage: "thinking", stage_updated_at: at(1000), step_count: 9 }), "tool", 9],
    ["a newer update wins", signal({ stage: "responding", stage_updated_at: at(6000) }), "responding", 4],
    ["a larger step count wins without times", signal({ stage: "starting", step_count: 5 }), "starting", 5],
    ["a lower stage with neither loses", signal({ stage: "starting" }), "tool", 4],
  ] as const)("%s", (_name, s, stage, steps) => {
    const merged = mergeStageIntoRow(row, { ...s, stage_updated_at: s.stage_updated_at ?? null } as TaskStageEvent);
    expect([merged.stage, merged.step_count]).toEqual([stage, steps]);
  });

  it("moves the status only up, keeps times, clears the queue once started and a stale detail", () => {
    const merged = mergeStageIntoRow({ task_id: "t1", status: "acked", started_at: at(0), queue_ahead: 2, stage: "tool", detail: "x" }, signal({ status: "delivered", stage: "responding", stage_updated_at: at(1) }));
    expect(merged).toMatchObject({ status: "acked", started_at: at(0), queue_ahead: 0, stage: "responding", detail: null });
  });

  it("keeps at most 64 tasks and drops a finished row's overlay", () => {
    const map: StageOverlays = new Map();
    for (let i = 0; i <= MAX_STAGE_OVERLAYS; i++) recordStageOverlay(map, signal({ task_id: "t" + i }));
    expect(map.size).toBe(MAX_STAGE_OVERLAYS);
    expect(map.has("t0")).toBe(false);
    applyStageOverlaysToMessages([{ task_id: "t5", status: "replied" }], map);
    expect(map.has("t5")).toBe(false);
  });
});

describe("queue receipts", () => {
  const base = { version: 1, phase: "waiting", queued_at: "2026-03-10 10:00:00", reported_at: "2026-03-10 10:00:05", deadline_at: "2026-03-10 11:00:00", receipt_id: RID, guarded: true };
  const row = (queue: Record<string, unknown>, fields: Partial<ChatRow> = {}): ChatRow => ({ task_id: "t1", status: "queued", queue, ...fields });
  it.each([
    ["a valid receipt", row(base), true],
    ["Hub times without a zone are UTC", row({ ...base, queued_at: "2026-03-10 10:00:00" }), true],
    ["deadline before queued", row({ ...base, deadline_at: "2026-03-10 09:59:59" }), false],
    ["reported before queued", row({ ...base, reported_at: "2026-03-10 09:00:00" }), false],
    ["waiting_ahead as text", row({ ...base, waiting_ahead: "3" }), false],
    ["waiting_ahead negative", row({ ...base, waiting_ahead: -1 }), false],
    ["waiting_ahead 0", row({ ...base, waiting_ahead: 0 }), true],
    ["upper-case receipt id", row({ ...base, receipt_id: RID.toUpperCase() }), false],
    ["version 2", row({ ...base, version: 2 }), false],
    ["unknown phase", row({ ...base, phase: "done" }), false],
    ["the runtime took it", row(base, { runtime_submitted_at: "2026-03-10 10:01:00" }), false],
    ["a turn began", row(base, { turn_id: "turn-1" }), false],
    ["remote thinking", row(base, { stage: "thinking" }), false],
    ["a reply arrived", row(base, { result: "hi" }), false],
    ["a finished status", row(base, { status: "replied" }), false],
    ["not started and failed", row({ ...base, phase: "not_started" }, { status: "failed", result: "queue full" }), true],
  ] as const)("%s", (_name, r, valid) => {
    expect(readQueueReceipt(r) !== null).toBe(valid);
  });

  const now = Date.parse("2026-03-10T10:10:30Z");
  const display = (fields: Record<string, unknown>, when = now) => queueDisplay(readQueueReceipt(row({ ...base, ...fields }))!, when);
  it.each([
    ["a confirmed outcome first", { outcome: "transferred", phase: "not_started", reason: "queue_full" }, "chat.queue.transferred"],
    ["removed by the sender limit", { phase: "not_started", reason: "sender_limit" }, "chat.queue.senderLimit"],
    ["removed, queue full", { phase: "not_started", reason: "queue_full" }, "chat.queue.full"],
    ["removed otherwise", { phase: "not_started" }, "chat.queue.held"],
    ["past the deadline", { deadline_at: "2026-03-10 10:05:00" }, "chat.queue.verify"],
    ["waiting", {}, "chat.queue.waiting"],
    ["delayed", { phase: "delayed" }, "chat.queue.busy"],
  ] as const)("headline: %s", (_name, fields, key) => {
    expect(display(fields).headlineKey).toBe(key);
  });

  it("offers each action with the receipt id only where it applies", () => {
    expect(display({}).cancelId).toBe(RID);
    expect(display({ guarded: false }).cancelId).toBeNull();
    expect(display({ phase: "not_started", actions: ["retry"] }).retryId).toBe(RID);
    expect(display({ phase: "not_started", actions: ["retry"], outcome: "requeued" }).retryId).toBeNull();
    expect(display({ phase: "attention", actions: ["transfer"] }).transferId).toBe(RID);
    expect(display({ phase: "attention", actions: ["transfer", "retry"] }).transferId).toBeNull();
  });

  it("shows whole minutes, the next update inside the deadline, and refreshes at the nearest time", () => {
    expect(display({}).elapsed).toEqual({ key: "chat.queue.elapsed", minutes: 10 });
    expect(display({}, Date.parse("2026-03-10T10:00:59Z")).elapsed).toEqual({ key: "chat.queue.justNow" });
    expect(display({ next_update_at: "2026-03-10 10:12:00" }).clock.key).toBe("chat.queue.next");
    expect(display({ next_update_at: "2026-03-10 12:00:00" }).clock.key).toBe("chat.queue.deadline");
    expect(queueRefreshDelayMs(readQueueReceipt(row({ ...base, next_update_at: "2026-03-10 10:11:00" }))!, now)).toBe(30_020);
    expect(queueRefreshDelayMs(readQueueReceipt(row(base))!, now)).toBe(60_020);
  });
});

describe("provider errors", () => {
  it.each([
    ["Error: invalid_api_key", "auth_invalid"],
    ["provider error: Missing API key for openai", "key_missing"],
    ["API key is not configured", "key_missing"],
    ["insufficient_quota: You exceeded your current quota", "quota_exceeded"],
    ["Status code: 401", "auth_invalid"],
    ["HTTP 429 Too Many Requests", "rate_limit"],
    ["model_not_found", "provider_unavailable"],
    ["HTTP 403 " + "x".repeat(91) + " model", "auth_invalid"],
    ["HTTP 403 " + "x".repeat(121) + " model", null],
    ["the weather is fine", null],
  ] as const)("%s", (text, kind) => {
    expect(classifyChatProviderError(text)).toBe(kind);
  });

  const reply = (result: string, fields: Partial<ChatRow> = {}): ChatRow => ({ task_id: "t", status: "replied", result, ...fields });
  it.each([
    ["a short error reply", reply("Error: invalid_api_key"), "auth_invalid"],
    ["the same words in a long reply", reply("Error: invalid_api_key " + "y".repeat(700)), null],
    ["the same words after a fence", reply("```\nError: invalid_api_key\n```"), null],
    ["a reply that does not start like a report", reply("About invalid_api_key errors: rotate the key."), null],
    ["a failed row, whatever its length", reply("y".repeat(700) + " invalid_api_key", { status: "failed" }), "auth_invalid"],
    ["a failed row's detail", reply("", { status: "failed", detail: "rate_limit_exceeded" }), "rate_limit"],
    ["a header before partial output", reply("模型调用失败（insufficient_quota）\n失败前已产出的部分文本：\n" + "z".repeat(900)), "quota_exceeded"],
  ] as const)("%s", (_name, row, kind) => {
    expect(detectChatItemProviderError(row)?.kind ?? null).toBe(kind);
  });

  it("names the Grok subscription in its own title", () => {
    expect(detectChatItemProviderError(reply("Error: quota exceeded on your Grok subscription"))?.titleKey).toBe("chat.providerError.grokQuota.title");
  });
});

describe("idle recipients", () => {
  it("lists other idle agents of the network once per node, by alias, and notices missing ids", () => {
    const sessions = [
      { alias: "zed", node_id: "n3", network_id: "net", status: "idle" },
      { alias: "amy", node_id: "n2", network_id: "net", status: "idle" },
      { alias: "amy2", node_id: "n2", network_id: "net", status: "idle" },
      { alias: "bot", node_id: "n1", network_id: "net", status: "idle" },
      { alias: "busy", node_id: "n4", network_id: "net", status: "working" },
      { alias: "far", node_id: "n5", network_id: "other", status: "idle" },
    ];
    expect(idleRecipients(sessions, "net", { to_name: "bot", to_node_id: "n1" }).nodes.map((n) => n.alias)).toEqual(["amy", "zed"]);
    expect(idleRecipients([{ alias: "x", network_id: "net", status: "idle" }], "net", { to_name: "bot" })).toEqual({ nodes: [], missingIds: true });
  });
});
