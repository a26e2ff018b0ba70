import type { LocalIpcEvent } from "#/local/ipc";
import { phaseLabel, text, toolAction, type Text } from "./labels";
import { boundOutput, keepHead, keepTail } from "./textBounds";

// One turn of an agent as the chat shows it: its steps (thinking, tools,
// command output), the reply as it streams and how it ended. Built from the
// node's own events when the node runs here, else from the Hub's stage
// signals (remote.ts).

export const PROCESS_FRAME_MS = 60;
export const VISIBLE_RUNNING_STEPS = 3;
export const STDOUT_COLLAPSED_TAIL_LINES = 6;
export const MAX_STEPS_PER_TURN = 40;
export const MAX_THINKING_CHARS = 8_000;
export const MAX_STDOUT_CHARS = 12_000;
export const MAX_STDOUT_LINES = 200;
export const MAX_TOOL_DETAIL_CHARS = 2_400;
export const MAX_STREAM_PREVIEW_CHARS = 12_000;

export type TurnStatus = "running" | "completed" | "interrupted" | "failed";
export type StepKind = "stage" | "thinking" | "tool" | "stdout" | "notice";
export type StepStatus = "running" | "done" | "error";

export interface ProcessStep {
  id: string;
  kind: StepKind;
  // Tool steps derive theirs from the action, the target and the status.
  label: Text;
  actionLabel?: Text;
  targetLabel?: string;
  bracketTarget?: boolean;
  status: StepStatus;
  startedAtMs: number;
  durationMs?: number;
  detail?: string;
  toolCallId?: string;
  argsSummary?: string;
  outputSummary?: string;
  ephemeral?: boolean;
  // Repeats of one finished remote tool step folded into it.
  count?: number;
}

export interface ProcessTurn {
  taskId: string;
  source: "local_ipc" | "remote_stage";
  status: TurnStatus;
  runtimeName: string | null;
  startedAtMs: number;
  endedAtMs: number | null;
  durationMs: number | null;
  headline: Text;
  steps: ProcessStep[];
  streamedText: string;
  slowStartHint: boolean;
  droppedCount: number;
  reportedStepCount?: number;
  lastStageAtMs?: number;
  historyMissing?: boolean;
}

export function createEmptyProcessTurn(taskId: string, startedAtMs: number, runtimeName: string | null = null, source: ProcessTurn["source"] = "local_ipc"): ProcessTurn {
  return {
    taskId,
    source,
    status: "running",
    runtimeName,
    startedAtMs,
    endedAtMs: null,
    durationMs: null,
    headline: text("chat.process.phase.thinking"),
    steps: [],
    streamedText: "",
    slowStartHint: false,
    droppedCount: 0,
  };
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const first = (data: Record<string, unknown>, ...keys: string[]): unknown => {
  for (const k of keys) if (data[k] !== undefined && data[k] !== null && data[k] !== "") return data[k];
  return undefined;
};
const firstText = (data: Record<string, unknown>, ...keys: string[]): string => {
  for (const k of keys) if (typeof data[k] === "string" && data[k] !== "") return data[k] as string;
  return "";
};

function summaryOf(value: unknown): string {
  if (value === undefined || value === null) return "";
  const raw = typeof value === "string" ? value : JSON.stringify(value, null, 2);
  return keepHead(raw ?? "", MAX_TOOL_DETAIL_CHARS);
}

export function eventTimeMs(event: LocalIpcEvent, now: number): number {
  const ms = Date.parse(event.ts);
  return Number.isNaN(ms) ? now : ms;
}

const withSteps = (turn: ProcessTurn, steps: ProcessStep[]): ProcessTurn => ({ ...turn, steps: steps.length > MAX_STEPS_PER_TURN ? steps.slice(steps.length - MAX_STEPS_PER_TURN) : steps });

export function toolLabel(action: Text, target: string, bracket: boolean, running: boolean): Text {
  return text(running ? "chat.process.toolRunning" : "chat.process.toolDone", { action: action.key, target, bracket: bracket ? 1 : 0, ...(action.params ?? {}) });
}

function endStep(step: ProcessStep, status: "done" | "error", at: number, duration?: number): ProcessStep {
  const ended: ProcessStep = { ...step, status, durationMs: duration ?? Math.max(0, at - step.startedAtMs) };
  if (step.kind === "tool" && step.actionLabel) ended.label = toolLabel(step.actionLabel, step.targetLabel ?? "", step.bracketTarget === true, false);
  return ended;
}

const endRunning = (steps: ProcessStep[], kinds: StepKind[], at: number): ProcessStep[] =>
  steps.map((s) => (s.status === "running" && kinds.includes(s.kind) ? endStep(s, "done", at) : s));

const sameText = (a: Text, b: Text) => a.key === b.key && JSON.stringify(a.params ?? {}) === JSON.stringify(b.params ?? {});

export interface ReduceOptions {
  runtime?: string | null;
  now?: number;
}

export function reduceLocalIpcEvent(turn: ProcessTurn, event: LocalIpcEvent, options: ReduceOptions = {}): ProcessTurn {
  const at = eventTimeMs(event, options.now ?? Date.now());
  const data = event.data ?? {};
  const id = `ipc-${event.seq}-${event.kind}`;
  const runtime = options.runtime ?? turn.runtimeName;
  const steps = turn.steps;
  switch (event.kind) {
    case "phase": {
      const phase = str(first(data, "phase", "state")) || "thinking";
      const label = phaseLabel(phase, runtime);
      const last = steps[steps.length - 1];
      // A repeated phase keeps its step running.
      const repeated = last && last.kind === "stage" && sameText(last.label, label);
      let next = repeated && last.status === "running" ? steps : endRunning(steps, ["stage"], at);
      if (phase !== "idle" && !repeated) next = [...next, { id, kind: "stage", label, status: "running", startedAtMs: at }];
      return { ...withSteps(turn, next), headline: phase === "idle" ? turn.headline : label };
    }
    case "thinking": {
      const chunk = firstText(data, "text", "delta", "content");
      const last = steps[steps.length - 1];
      const open = last && last.kind === "thinking" && last.status === "running" ? last : null;
      const next = open
        ? [...steps.slice(0, -1), { ...open, detail: keepTail((open.detail ?? "") + chunk, MAX_THINKING_CHARS) }]
        : [...endRunning(steps, ["stage"], at), { id, kind: "thinking" as const, label: text("chat.process.step.thinking"), status: "running" as const, startedAtMs: at, detail: keepTail(chunk, MAX_THINKING_CHARS) }];
      return { ...withSteps(turn, next), headline: text("chat.process.phase.thinking") };
    }
    case "tool_start": {
      const name = str(first(data, "tool", "name", "tool_name"));
      const args = first(data, "args", "input", "arguments", "summary");
      const { action, target, bracketTarget } = toolAction(name, data, args);
      const label = toolLabel(action, target, bracketTarget, true);
      const callId = str(first(data, "call_id", "tool_call_id", "id"));
      const step: ProcessStep = { id, kind: "tool", label, actionLabel: action, targetLabel: target, bracketTarget, status: "running", startedAtMs: at };
      if (callId) step.toolCallId = callId;
      const argsSummary = summaryOf(args);
      if (argsSummary) step.argsSummary = argsSummary;
      return { ...withSteps(turn, [...endRunning(steps, ["stage", "thinking"], at), step]), headline: label };
    }
    case "tool_end": {
      const callId = str(first(data, "call_id", "tool_call_id", "id"));
      const failed = data.ok === false || (data.error !== undefined && data.error !== null && data.error !== "") || data.status === "error";
      const duration = typeof data.duration_ms === "number" && Number.isFinite(data.duration_ms) && data.duration_ms >= 0 ? data.duration_ms : undefined;
      const output = summaryOf(first(data, "output", "result", "summary", "error"));
      let index = callId ? steps.findIndex((s) => s.kind === "tool" && s.status === "running" && s.toolCallId === callId) : -1;
      if (index < 0) for (let i = steps.length - 1; i >= 0 && index < 0; i--) if (steps[i].kind === "tool" && steps[i].status === "running") index = i;
      let next: ProcessStep[];
      if (index >= 0) {
        const ended = endStep(steps[index], failed ? "error" : "done", at, duration);
        if (output) ended.outputSummary = output;
        next = steps.map((s, i) => (i === index ? ended : s));
      } else {
        const name = str(first(data, "tool", "name", "tool_name"));
        const { action, target, bracketTarget } = toolAction(name, data, first(data, "args", "input", "arguments"));
        const step: ProcessStep = {
          id,
          kind: "tool",
          label: toolLabel(action, target, bracketTarget, false),
          actionLabel: action,
          targetLabel: target,
          bracketTarget,
          status: failed ? "error" : "done",
          startedAtMs: at,
          durationMs: duration ?? 0,
        };
        if (callId) step.toolCallId = callId;
        if (output) step.outputSummary = output;
        next = [...steps, step];
      }
      return { ...withSteps(turn, next), headline: text("chat.process.phase.thinking") };
    }
    case "stdout": {
      const chunk = firstText(data, "text", "chunk", "line", "data");
      const last = steps[steps.length - 1];
      const next =
        last && last.kind === "stdout"
          ? [...steps.slice(0, -1), { ...last, detail: boundOutput((last.detail ?? "") + chunk, MAX_STDOUT_LINES, MAX_STDOUT_CHARS) }]
          : [...steps, { id, kind: "stdout" as const, label: text("chat.process.step.output"), status: "running" as const, startedAtMs: at, detail: boundOutput(chunk, MAX_STDOUT_LINES, MAX_STDOUT_CHARS) }];
      return withSteps(turn, next);
    }
    case "text_delta": {
      const chunk = firstText(data, "text", "delta", "content");
      return {
        ...turn,
        steps: endRunning(steps, ["stage", "thinking", "stdout"], at),
        streamedText: keepTail(turn.streamedText + chunk, MAX_STREAM_PREVIEW_CHARS),
        headline: text("chat.process.phase.streaming"),
      };
    }
    case "dropped": {
      const count = typeof data.count === "number" && Number.isFinite(data.count) && data.count >= 0 ? Math.floor(data.count) : 1;
      const total = turn.droppedCount + count;
      if (total === 0) return turn;
      const notice: ProcessStep = { id: "ipc-dropped", kind: "notice", label: text("chat.process.step.dropped", { n: total }), status: "done", startedAtMs: at };
      const existing = steps.findIndex((s) => s.id === "ipc-dropped");
      const next = existing >= 0 ? steps.map((s, i) => (i === existing ? { ...notice, startedAtMs: s.startedAtMs } : s)) : [...steps, notice];
      return { ...withSteps(turn, next), droppedCount: total };
    }
    case "turn_state": {
      const state = str(first(data, "state", "status")).toLowerCase();
      if (["started", "running", "working"].includes(state)) return turn;
      if (["failed", "error"].includes(state)) return finalizeProcessTurn(turn, "failed", at);
      if (["interrupted", "cancelled", "canceled", "stopped"].includes(state)) return finalizeProcessTurn(turn, "interrupted", at);
      return finalizeProcessTurn(turn, "completed", at);
    }
    default:
      return turn;
  }
}

const HEADLINES: Record<Exclude<TurnStatus, "running">, string> = {
  interrupted: "chat.process.headline.stopped",
  failed: "chat.process.headline.failed",
  completed: "chat.process.headline.completed",
};

export function finalizeProcessTurn(turn: ProcessTurn, status: Exclude<TurnStatus, "running">, now: number): ProcessTurn {
  if (turn.status !== "running") return turn;
  const steps = turn.steps.filter((s) => !s.ephemeral).map((s) => (s.status === "running" ? endStep(s, status === "failed" ? "error" : "done", now) : s));
  return { ...turn, status, steps, endedAtMs: now, durationMs: Math.max(0, now - turn.startedAtMs), headline: text(HEADLINES[status]) };
}
