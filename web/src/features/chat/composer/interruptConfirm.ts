import { parseHubTime, type ChatRow } from "../model/chatRow";
import { answerObjectAfter, HUB_TIME_GRAIN_MS } from "./steerConfirm";
import { INTERRUPTABLE_STATUSES } from "./turn";

// Interrupt-then-send: the new message goes out only once the running turn
// is known to have stopped, by the interrupt's own answer, by the session
// leaving its running status, or by the node's stop reply in the rows.

export const INTERRUPT_CONFIRM_MS = 8000;
export const INTERRUPT_EXIT_GRACE_MS = 20_000;
export const INTERRUPT_POLL_MS = 1000;
const PROOF_MAX_AGE_MS = 15_000;

export type InterruptVerdict = "confirmed" | "unconfirmed" | "unsupported" | "failed";

export interface InterruptDeps {
  interrupt(): Promise<{ ok: true; payload: unknown } | { ok: false; unsupported: boolean; error: string }>;
  readStatus(): Promise<string>;
  rows(): ChatRow[];
  onReplyAcked?(): void;
  now(): number;
  sleep(ms: number): Promise<void>;
  windowMs?: number;
  graceWindowMs?: number;
  pollMs?: number;
}

const running = (s: string) => INTERRUPTABLE_STATUSES.has(s);

function isStopProof(row: ChatRow, since: number): boolean {
  const at = parseHubTime(row.updated_at ?? row.created_at);
  if (Number.isNaN(at) || at < since - HUB_TIME_GRAIN_MS) return false;
  return [row.result, row.reply, row.content].some((text) => {
    if (typeof text !== "string") return false;
    const answer = answerObjectAfter("interrupt", text);
    return answer?.ok === true && answer.interrupted === true;
  });
}

const rowId = (row: ChatRow, i: number): string => row.task_id ?? row._localId ?? "#" + i;

export async function interruptThenConfirm(deps: InterruptDeps): Promise<{ verdict: InterruptVerdict; error?: string }> {
  const start = deps.now();
  const seenBefore = new Set(deps.rows().map(rowId));
  let baseline = await deps.readStatus().catch(() => "");
  const reply = await deps.interrupt();
  if (!reply.ok) return { verdict: reply.unsupported ? "unsupported" : "failed", error: reply.error };
  const payload = reply.payload as Record<string, unknown> | null;
  if (payload && typeof payload === "object" && payload.interrupted === true) return { verdict: "confirmed" };
  let deadline = start + (deps.windowMs ?? INTERRUPT_CONFIRM_MS);
  let proof = false;
  while (deps.now() < deadline) {
    await deps.sleep(deps.pollMs ?? INTERRUPT_POLL_MS);
    const status = await deps.readStatus().catch(() => "");
    if (status && !running(status) && (running(baseline) || proof)) return { verdict: "confirmed" };
    if (running(status)) baseline = status;
    if (!proof) {
      const fresh = deps.rows().filter((r, i) => !seenBefore.has(rowId(r, i)));
      if (fresh.some((r) => isStopProof(r, start - PROOF_MAX_AGE_MS))) {
        proof = true;
        deps.onReplyAcked?.();
        deadline = Math.max(deadline, start + (deps.graceWindowMs ?? INTERRUPT_EXIT_GRACE_MS));
      }
    }
  }
  return { verdict: proof ? "confirmed" : "unconfirmed" };
}
