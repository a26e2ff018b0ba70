// Whether an own message can still be taken back, and what a recalled row
// looks like afterwards.
import type { ChatRow } from "../model/chatRow";
import { parseQuoted } from "./quote";

export type RecallEligibility =
  | { ok: true; needsInterrupt: boolean }
  | { ok: false; reason: "not_own" | "already_recalled" | "already_replied" | "terminal" | "running_no_interrupt" | "unsupported_status" };

const TERMINAL = new Set(["replied", "failed", "expired", "cancelled"]);
const RUNNING = new Set(["running", "in_progress", "started"]);
const WAITING = new Set(["", "created", "delivered", "acked", "queued", "pending"]);

export function metaOf(row: ChatRow): Record<string, unknown> {
  if (row.meta && typeof row.meta === "object") return row.meta;
  if (typeof row.meta_json === "string" && row.meta_json) {
    try {
      const parsed: unknown = JSON.parse(row.meta_json);
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) return parsed as Record<string, unknown>;
    } catch {
      // No metadata.
    }
  }
  return {};
}

export const isRecalledTask = (row: ChatRow): boolean => metaOf(row).recalled === true || row.status === "recalled";

export function recallEligibility(row: ChatRow, own: boolean, canInterrupt: boolean): RecallEligibility {
  if (!own || !row.task_id || row._localId || row._proactive) return { ok: false, reason: "not_own" };
  if (isRecalledTask(row)) return { ok: false, reason: "already_recalled" };
  if ((row.result ?? "") !== "" || (row.reply ?? "") !== "") return { ok: false, reason: "already_replied" };
  const status = (row.status ?? "").trim().toLowerCase();
  if (TERMINAL.has(status)) return { ok: false, reason: "terminal" };
  const consumed = typeof row.consumed_at === "string" && row.consumed_at !== "";
  if (RUNNING.has(status) || consumed) return canInterrupt ? { ok: true, needsInterrupt: true } : { ok: false, reason: "running_no_interrupt" };
  if (WAITING.has(status)) return { ok: true, needsInterrupt: false };
  return { ok: false, reason: "unsupported_status" };
}

export function markTaskRecalled(row: ChatRow, recalledAt: string): ChatRow {
  const meta = { ...metaOf(row), recalled: true, recalled_at: recalledAt };
  return { ...row, status: "cancelled", meta, meta_json: JSON.stringify(meta) };
}

export const reeditContentOf = (row: ChatRow): string => parseQuoted(row.content ?? "").body;
