import type { ChatRow } from "../model/chatRow";
import { readQueueReceipt } from "./queueReceipt";
import { statusOf, remoteStage } from "./status";
import * as R from "./waitReports";

// A failed reply that is one of the runtimes' timeout reports is shown as a
// notice that says what happened, instead of the raw text. Each report is
// an anchored expression built from its literal pieces; the task id and the
// alias are escaped, never read as patterns.

export type WaitNoticeKind = "codexQueue" | "notSubmitted" | "idle" | "openCodeExited" | "openCodeQueue" | "openCodeReply";

export interface WaitNotice {
  kind: WaitNoticeKind;
  titleKey: string;
  noteKey: string;
  durationMs: number | null;
  // Kinds whose original text stays behind a toggle.
  original: string | null;
}

const escape = (text: string): string => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const exact = (...parts: string[]): RegExp => new RegExp("^" + parts.join("") + "$", "u");
const UNIT = "(分钟|秒|ms)";
const CODEX_UNIT = "(分钟|秒)";
const unitMs = (n: string, unit: string): number => Number(n) * (unit === "分钟" ? 60_000 : unit === "秒" ? 1000 : 1);

const TITLES: Record<WaitNoticeKind, [string, string]> = {
  codexQueue: ["chat.peer.queueExpired", "chat.codexQueue.note"],
  notSubmitted: ["chat.codexIdle.unsent", "chat.codexIdle.unsentNote"],
  idle: ["chat.codexIdle.title", "chat.codexIdle.note"],
  openCodeExited: ["chat.openCodeWait.exited", "chat.openCodeWait.exitedNote"],
  openCodeQueue: ["chat.openCodeWait.queue", "chat.openCodeWait.queueNote"],
  openCodeReply: ["chat.openCodeWait.reply", "chat.openCodeWait.replyNote"],
};
const KEEPS_ORIGINAL: ReadonlySet<WaitNoticeKind> = new Set(["codexQueue", "idle", "openCodeReply"]);

const filled = (v: unknown) => typeof v === "string" && v.trim() !== "";

function stillUnstarted(row: ChatRow): boolean {
  const stage = remoteStage(row);
  return !filled(row.runtime_submitted_at) && !filled(row.turn_id) && !filled(row.consumed_at) && (stage === "" || stage === "starting") && !(typeof row.step_count === "number" && row.step_count > 0);
}

export function matchWaitReport(text: string, taskId: string, row: ChatRow): { kind: WaitNoticeKind; durationMs: number | null } | null {
  const id = escape(taskId);
  const codex = escape(R.CODEX_PREFIX);
  let m = exact(codex, escape("任务 "), id, escape(R.QUEUE_WAITED), "(\\d{1,8}) ", CODEX_UNIT, escape(R.QUEUE_NOT_STARTED)).exec(text);
  if (m) return stillUnstarted(row) ? { kind: "codexQueue", durationMs: unitMs(m[1], m[2]) } : null;
  if (text === R.CODEX_PREFIX + R.NOT_SUBMITTED) return { kind: "notSubmitted", durationMs: null };
  m = exact(codex, escape("任务 "), id, escape(R.IDLE_SHORT_MID), "(\\d{1,8})", escape(R.IDLE_SHORT_END)).exec(text);
  if (m) return { kind: "idle", durationMs: Number(m[1]) * 1000 };
  m = exact(codex, escape("任务"), "(?:\\[" + id + "\\])?", escape(R.IDLE_LONG_MID), "(\\d{1,8}) ", CODEX_UNIT, escape(R.IDLE_LONG_END)).exec(text);
  if (m) return { kind: "idle", durationMs: unitMs(m[1], m[2]) };
  if (text === R.OPENCODE_EXITED) return { kind: "openCodeExited", durationMs: null };
  const body = text.endsWith(R.OPENCODE_SUFFIX) ? text.slice(0, -R.OPENCODE_SUFFIX.length).trimEnd() : text;
  m = exact(escape(R.OPENCODE_QUEUE_START), "(\\d{1,10}) ", UNIT, escape(R.OPENCODE_QUEUE_END)).exec(body);
  if (m) return { kind: "openCodeQueue", durationMs: unitMs(m[1], m[2]) };
  m = exact(escape(R.OPENCODE_REPLY_START), "(\\d{1,10}) ", UNIT, escape(R.OPENCODE_REPLY_END)).exec(body);
  if (m) return { kind: "openCodeReply", durationMs: unitMs(m[1], m[2]) };
  return null;
}

export function runtimeWaitNotice(row: ChatRow, alias: string): WaitNotice | null {
  const taskId = typeof row.task_id === "string" ? row.task_id : "";
  if (!taskId || row._proactive || row.late || statusOf(row) !== "failed") return null;
  if (Array.isArray(row.steps) && row.steps.length > 0) return null;
  if (readQueueReceipt(row)?.phase === "not_started") return null;
  const raw = typeof row.result === "string" && row.result ? row.result : typeof row.reply === "string" ? row.reply : "";
  const tag = "[" + alias + "] ";
  const text = raw.startsWith(tag) ? raw.slice(tag.length) : raw;
  const found = matchWaitReport(text, taskId, row);
  if (!found) return null;
  const [titleKey, noteKey] = TITLES[found.kind];
  return { kind: found.kind, titleKey, noteKey, durationMs: found.durationMs, original: KEEPS_ORIGINAL.has(found.kind) ? raw : null };
}

// The duration a notice names, as a key and its number.
export function waitDuration(ms: number): { key: string; n: number } {
  if (ms % 60_000 === 0) return { key: "chat.codexIdle.minutes", n: ms / 60_000 };
  if (ms % 1000 === 0) return { key: "chat.codexIdle.seconds", n: ms / 1000 };
  return { key: "chat.openCodeWait.ms", n: ms };
}
