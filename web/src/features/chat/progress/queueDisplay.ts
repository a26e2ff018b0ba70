import { confirmedQueueOutcome, RECEIPT_ID, type QueueReceipt } from "./queueReceipt";

// What a queue notice shows at one moment, as keys and values; the notice
// translates them.

export interface QueueDisplay {
  removed: boolean;
  verify: boolean;
  headlineKey: string;
  elapsed: { key: "chat.queue.justNow" } | { key: "chat.queue.elapsed"; minutes: number };
  clock: { key: "chat.queue.next" | "chat.queue.deadline"; atMs: number };
  waitingAhead: number | null;
  // The receipt id each action quotes, or null where the action is not offered.
  retryId: string | null;
  transferId: string | null;
  cancelId: string | null;
}

const MINUTE = 60_000;
const REFRESH_MAX_MS = 60_000;
const REFRESH_SETTLE_MS = 20;

function headline(receipt: QueueReceipt, removed: boolean, verify: boolean): string {
  const outcome = confirmedQueueOutcome(receipt);
  if (outcome) return outcome === "transferred" ? "chat.queue.transferred" : "chat.queue.requeued";
  if (removed) return receipt.reason === "sender_limit" ? "chat.queue.senderLimit" : receipt.reason === "queue_full" ? "chat.queue.full" : "chat.queue.held";
  if (verify) return "chat.queue.verify";
  return receipt.phase === "waiting" ? "chat.queue.waiting" : "chat.queue.busy";
}

export function queueDisplay(receipt: QueueReceipt, now: number): QueueDisplay {
  const removed = receipt.phase === "not_started";
  const verify = !removed && receipt.deadlineAtMs <= now;
  const next = receipt.nextUpdateAtMs;
  const clock = next !== null && next > now && next < receipt.deadlineAtMs ? { key: "chat.queue.next" as const, atMs: next } : { key: "chat.queue.deadline" as const, atMs: receipt.deadlineAtMs };
  const minutes = Math.max(0, Math.floor((now - receipt.queuedAtMs) / MINUTE));
  const replacement = receipt.guarded && receipt.receiptId && RECEIPT_ID.test(receipt.receiptId) ? receipt.receiptId : null;
  const resolved = confirmedQueueOutcome(receipt) !== null;
  const onlyTransfer = receipt.actions.length === 1 && receipt.actions[0] === "transfer";
  return {
    removed,
    verify,
    headlineKey: headline(receipt, removed, verify),
    elapsed: minutes < 1 ? { key: "chat.queue.justNow" } : { key: "chat.queue.elapsed", minutes },
    clock,
    waitingAhead: receipt.waitingAhead,
    retryId: removed && !resolved && receipt.actions.includes("retry") ? replacement : null,
    transferId: !verify && !resolved && receipt.phase === "attention" && onlyTransfer ? replacement : null,
    cancelId: !removed && !verify && !resolved ? replacement : null,
  };
}

// When the notice must read the clock again: the next update, the deadline
// or a minute on, whichever comes first.
export function queueRefreshDelayMs(receipt: QueueReceipt, now: number): number {
  const candidates = [now + REFRESH_MAX_MS];
  if (receipt.nextUpdateAtMs !== null && receipt.nextUpdateAtMs > now) candidates.push(receipt.nextUpdateAtMs);
  if (receipt.deadlineAtMs > now) candidates.push(receipt.deadlineAtMs);
  return Math.min(...candidates) + REFRESH_SETTLE_MS - now;
}
