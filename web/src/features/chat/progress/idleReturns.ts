import type { ChatRow } from "../model/chatRow";
import { resolveSender } from "../model/sender";
import { queueDisplay } from "./queueDisplay";
import { readQueueReceipt } from "./queueReceipt";
import { FAILED_STATUSES, statusOf, timeMs } from "./status";

// When an agent falls idle while some of the user's messages to it never
// started, the screen offers, for a short while, to find them again: the
// queue notice on each row then retries it.

export const IDLE_RETURN_MS = 45_000;
const MIN_EXPIRY_LEFT_MS = 1_000;

// A transition into idle; the first status seen is no transition.
export const idleNode = (previous: string | null, next: string): boolean => {
  const before = (previous ?? "").trim().toLowerCase();
  return before !== "" && before !== "idle" && next.trim().toLowerCase() === "idle";
};

// The user's own failed messages to this agent that never started and can
// still be sent again under their receipt, newest first.
export function idleReturns(rows: readonly ChatRow[], input: { alias: string; userName: string; now: number }): ChatRow[] {
  const found = rows.filter((row) => {
    if (row._localId || row._proactive || !row.task_id) return false;
    if (resolveSender(row, input.userName).kind !== "me" || row.to_name !== input.alias) return false;
    if (!FAILED_STATUSES.has(statusOf(row)) || typeof row.content !== "string" || row.content.trim() === "") return false;
    const receipt = readQueueReceipt(row);
    if (!receipt || queueDisplay(receipt, input.now).retryId === null) return false;
    return receipt.deadlineAtMs - input.now > MIN_EXPIRY_LEFT_MS;
  });
  return found.sort((a, b) => (timeMs(b.created_at) ?? 0) - (timeMs(a.created_at) ?? 0));
}

export interface ReturnPage {
  textKey: "chat.queue.idleOne" | "chat.queue.idleMany";
  locateKey: "chat.queue.locate" | "chat.queue.locateLatest";
  count: number;
  // The row the locate button scrolls to: the only one, else the newest.
  taskId: string;
}

// What the reminder shows while it is up: nothing once its time is over or
// nothing is left to return.
export function returnPage(candidates: readonly ChatRow[], idleSinceMs: number | null, now: number): ReturnPage | null {
  if (idleSinceMs === null || now - idleSinceMs >= IDLE_RETURN_MS || candidates.length === 0) return null;
  const one = candidates.length === 1;
  return {
    textKey: one ? "chat.queue.idleOne" : "chat.queue.idleMany",
    locateKey: one ? "chat.queue.locate" : "chat.queue.locateLatest",
    count: candidates.length,
    taskId: candidates[0].task_id as string,
  };
}
