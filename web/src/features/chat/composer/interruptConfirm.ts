import { parseHubTime, type ChatRow } from "../model/chatRow";
import { interruptThenConfirm as confirmInterrupt, type InterruptReply, type InterruptVerdict } from "../process/interrupt";
import { answerObjectAfter, HUB_TIME_GRAIN_MS } from "./steerConfirm";

// Interrupt-then-send: the new message goes out only once the running turn
// is known to have stopped, by the interrupt's own answer, by the session
// leaving its running status, or by the node's stop reply in the rows. The
// confirmation itself is the chat's stop rule; this reads the proof from
// the rows the composer sees, polling at its own pace.

export { INTERRUPT_CONFIRM_MS, INTERRUPT_EXIT_GRACE_MS } from "../process/interrupt";
export type { InterruptVerdict };
export const INTERRUPT_POLL_MS = 1000;
const PROOF_MAX_AGE_MS = 15_000;

export interface InterruptDeps {
  interrupt(): Promise<InterruptReply>;
  readStatus(): Promise<string>;
  rows(): ChatRow[];
  onReplyAcked?(): void;
  now(): number;
  sleep(ms: number): Promise<void>;
  windowMs?: number;
  graceWindowMs?: number;
  pollMs?: number;
}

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

export function interruptThenConfirm(deps: InterruptDeps): Promise<{ verdict: InterruptVerdict; error?: string }> {
  const start = deps.now();
  const seenBefore = new Set(deps.rows().map(rowId));
  return confirmInterrupt({
    interrupt: deps.interrupt,
    readStatus: deps.readStatus,
    readReplyProof: async () => {
      const fresh = deps.rows().filter((r, i) => !seenBefore.has(rowId(r, i)));
      return fresh.some((r) => isStopProof(r, start - PROOF_MAX_AGE_MS)) ? deps.now() : null;
    },
    onReplyAcked: deps.onReplyAcked,
    sleep: deps.sleep,
    now: deps.now,
    windowMs: deps.windowMs,
    graceWindowMs: deps.graceWindowMs,
    pollMs: deps.pollMs ?? INTERRUPT_POLL_MS,
  });
}
