import type { ChatRow } from "../model/chatRow";
import { INTERRUPTABLE_SESSION_STATUSES, isConsumed, isTerminalRow, RUNNING_STATUSES, statusOf, timeMs } from "../progress/status";
import { POST_STOP_SUPPRESS_MS } from "./interrupt";

// Which way a stop goes, what the button says, and how long a stopped turn
// keeps counting as stopped while the Hub still reports it.

export type StopRoute = "local" | "hub" | "none";

export function resolveProcessStopRoute(input: { localServesTurn: boolean; localConnected: boolean; hubInterrupt: boolean }): StopRoute {
  if (input.localServesTurn && input.localConnected) return "local";
  return input.hubInterrupt ? "hub" : "none";
}

// The local control to send: interrupt when the node offers it or has no stop.
export const localStopOp = (caps: { interrupt: boolean; stop: boolean }): "interrupt" | "stop" => (caps.interrupt || !caps.stop ? "interrupt" : "stop");

const DEGRADE: Record<string, string> = {
  not_supported: "chat.process.degrade.notSupported",
  no_active_turn: "chat.process.degrade.noActiveTurn",
  rate_limited: "chat.process.degrade.rateLimited",
  disconnected: "chat.process.degrade.switched",
  not_local: "chat.process.degrade.switched",
  unsupported: "chat.process.degrade.switched",
};

// The key of the text shown when the node refused a local stop.
export const describeProcessControlDegrade = (reason: string | null | undefined): string => DEGRADE[(reason ?? "").trim()] ?? "chat.process.degrade.other";

export type StopPhase = "idle" | "sending" | "waiting" | "interrupted" | "unconfirmed" | "failed" | "unsupported";

export function stopButtonPresentation(phase: StopPhase): { key: string; disabled: boolean } {
  switch (phase) {
    case "sending":
    case "waiting":
      return { key: "chat.interrupt.stopping", disabled: true };
    case "interrupted":
      return { key: "chat.interrupt.interrupted", disabled: true };
    case "unconfirmed":
    case "failed":
      return { key: "chat.interrupt.retryShort", disabled: false };
    case "unsupported":
      return { key: "chat.interrupt.unsupportedShort", disabled: true };
    default:
      return { key: "chat.interrupt.button", disabled: false };
  }
}

export interface ConfirmedStop {
  taskId: string | null;
  atMs: number;
}

// For a while after a confirmed stop, a session that still names the same
// task is taken as idle: the Hub's status lags the node.
export function isStopSuppressed(stop: ConfirmedStop | null, sessionTaskId: string | null, now: number): boolean {
  if (!stop || now - stop.atMs >= POST_STOP_SUPPRESS_MS) return false;
  return stop.taskId === null || sessionTaskId === null || stop.taskId === sessionTaskId;
}

const ACTIVE_INBOUND_MS = 600_000;

// An own message the agent is executing now.
export function hasActiveInboundTurn(rows: readonly ChatRow[], now: number): boolean {
  return rows.some((row) => {
    if (row._proactive || row._localId || isTerminalRow(row)) return false;
    const created = timeMs(row.created_at);
    if (created === null || now - created >= ACTIVE_INBOUND_MS) return false;
    return RUNNING_STATUSES.has(statusOf(row)) || isConsumed(row);
  });
}

export function effectiveTurnStatus(input: { sessionStatus: string; suppressed: boolean; rows: readonly ChatRow[]; now: number }): string {
  const status = input.sessionStatus.trim().toLowerCase();
  if (input.suppressed) return "idle";
  if (INTERRUPTABLE_SESSION_STATUSES.has(status)) return status;
  if (status !== "offline" && hasActiveInboundTurn(input.rows, input.now)) return "working";
  return status;
}

// The task a stop names: the first unanswered own row that runs, else one
// that the node at least took.
export function activeInterruptTaskId(rows: readonly ChatRow[]): string | null {
  const open = rows.filter((r) => r.task_id && !r._proactive && !isTerminalRow(r));
  const running = open.find((r) => RUNNING_STATUSES.has(statusOf(r)));
  if (running) return running.task_id as string;
  const taken = open.find((r) => ["running", "in_progress", "started", "acked", "delivered"].includes(statusOf(r)));
  return (taken?.task_id as string | undefined) ?? null;
}

export const STOP_STACK_WIDTH_PX = 430;
export const composerTurnBarLayout = (shown: { stop: boolean; interruptSend: boolean; inject: boolean }, widthPx: number): "row" | "stacked" =>
  shown.stop && shown.interruptSend && shown.inject && widthPx < STOP_STACK_WIDTH_PX ? "stacked" : "row";
