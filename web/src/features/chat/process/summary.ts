import { text, type Text } from "./labels";
import { VISIBLE_RUNNING_STEPS, type ProcessStep, type ProcessTurn } from "./turn";

// The one-line summaries of a turn and the steps a running turn shows.

export const REMOTE_QUIET_MS = 30_000;

export function formatDuration(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  if (total < 60) return `${total}s`;
  const m = Math.floor(total / 60);
  const s = total % 60;
  return s === 0 ? `${m}m` : `${m}m${s}s`;
}

export function formatStepDuration(ms: number): string {
  if (ms < 1000) return `${Math.max(0, Math.round(ms))}ms`;
  const s = ms / 1000;
  return s < 10 ? `${s.toFixed(1)}s` : `${Math.round(s)}s`;
}

const stepCount = (turn: ProcessTurn): number => Math.max(1, turn.steps.filter((s) => !s.ephemeral).length, turn.reportedStepCount ?? 0);

export function formatRunningSummary(turn: ProcessTurn, now: number): Text {
  return text("chat.process.summary.running", { headline: turn.headline.key, n: stepCount(turn), duration: formatDuration(now - turn.startedAtMs), ...(turn.headline.params ?? {}) });
}

export function formatCompletedSummary(turn: ProcessTurn): Text {
  const seconds = Math.max(1, Math.round((turn.durationMs ?? 0) / 1000));
  const key = turn.status === "interrupted" ? "chat.process.summary.interrupted" : turn.status === "failed" ? "chat.process.summary.failed" : "chat.process.summary.completed";
  return text(key, { s: seconds, n: stepCount(turn) });
}

// Repeated finished remote tool steps with one label fold into one with a count.
export function processActivityRows(turn: ProcessTurn): ProcessStep[] {
  const out: ProcessStep[] = [];
  for (const step of turn.steps) {
    const last = out[out.length - 1];
    if (turn.source === "remote_stage" && last && step.kind === "tool" && last.kind === "tool" && step.status === "done" && last.status === "done" && JSON.stringify(last.label) === JSON.stringify(step.label)) {
      out[out.length - 1] = { ...last, count: (last.count ?? 1) + 1 };
      continue;
    }
    out.push(step);
  }
  return turn.status === "running" ? out.slice(-VISIBLE_RUNNING_STEPS) : out;
}

// How long a remote turn that used tools has had no stage news, or null.
export function processQuietTime(turn: ProcessTurn, now: number): number | null {
  if (turn.source !== "remote_stage" || turn.status !== "running" || turn.lastStageAtMs === undefined) return null;
  if (!turn.steps.some((s) => s.kind === "tool")) return null;
  const quiet = now - turn.lastStageAtMs;
  return quiet >= REMOTE_QUIET_MS ? quiet : null;
}

export const shouldShowProcessInlineStop = (turn: ProcessTurn | null, route: "local" | "hub" | "none"): boolean => !!turn && turn.status === "running" && route !== "none";
