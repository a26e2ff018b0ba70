import { INTERRUPTABLE_SESSION_STATUSES } from "../progress/status";

// Stopping a turn through the Hub: the interrupt goes out, and the stop
// counts only once something proves it: the answer itself, the session
// leaving its working status, the task settling, or the node's stop reply
// among the rows. Clock and sleep are injected, so the window runs in tests.

export const INTERRUPT_CONFIRM_MS = 8_000;
export const LATE_EVIDENCE_MS = 30_000;
export const INTERRUPT_POLL_MS = 1_500;
export const INTERRUPT_CLEAR_MS = 2_200;
export const INTERRUPT_EXIT_GRACE_MS = 20_000;
export const POST_STOP_SUPPRESS_MS = 15_000;
export const INTERRUPT_MESSAGE = "停止当前回合（客户端控制消息）";
const PROOF_MAX_AGE_MS = 15_000;

export type InterruptVerdict = "confirmed" | "unconfirmed" | "unsupported" | "failed";

export type InterruptReply = { ok: true; payload: unknown } | { ok: false; unsupported: boolean; error: string };

export interface InterruptThenConfirmDeps {
  interrupt(): Promise<InterruptReply>;
  readStatus(): Promise<string>;
  // Whether the turn's task reached a finished, failed or ended status.
  readTaskSettled?(): Promise<boolean>;
  // The time of the newest stop reply not seen before the start, or null.
  readReplyProof?(since: number): Promise<number | null>;
  onReplyAcked?(): void;
  sleep(ms: number): Promise<void>;
  now(): number;
  windowMs?: number;
  graceWindowMs?: number;
  pollMs?: number;
}

const interruptable = (s: string) => INTERRUPTABLE_SESSION_STATUSES.has(s);
const lower = (s: string) => s.trim().toLowerCase();

export async function interruptThenConfirm(deps: InterruptThenConfirmDeps): Promise<{ verdict: InterruptVerdict; error?: string }> {
  const start = deps.now();
  let baseline = lower(await deps.readStatus().catch(() => ""));
  const reply = await deps.interrupt();
  if (!reply.ok) return { verdict: reply.unsupported ? "unsupported" : "failed", error: reply.error };
  const payload = reply.payload;
  if (payload && typeof payload === "object" && (payload as Record<string, unknown>).interrupted === true) return { verdict: "confirmed" };
  let deadline = start + (deps.windowMs ?? INTERRUPT_CONFIRM_MS);
  let proof = false;
  while (deps.now() < deadline) {
    await deps.sleep(deps.pollMs ?? INTERRUPT_POLL_MS);
    const status = lower(await deps.readStatus().catch(() => ""));
    if (status && !interruptable(status) && (interruptable(baseline) || proof)) return { verdict: "confirmed" };
    if (interruptable(status)) baseline = status;
    if (deps.readTaskSettled && (await deps.readTaskSettled().catch(() => false))) return { verdict: "confirmed" };
    if (!proof && deps.readReplyProof) {
      const seenAt = await deps.readReplyProof(start).catch(() => null);
      if (seenAt !== null && seenAt >= start - PROOF_MAX_AGE_MS) {
        proof = true;
        deps.onReplyAcked?.();
        deadline = Math.max(deadline, start + (deps.graceWindowMs ?? INTERRUPT_EXIT_GRACE_MS));
      }
    }
  }
  return { verdict: proof ? "confirmed" : "unconfirmed" };
}
