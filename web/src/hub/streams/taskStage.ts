import { redactSecrets } from "#/platform/redact";
import type { StreamEvent } from "./sse";

export type RemoteStageKind = "starting" | "thinking" | "tool" | "responding";

// A stage signal of one task, as the network stream carries it.
export interface TaskStageEvent {
  task_id: string;
  to: string;
  from: string;
  status: string;
  started_at: string | null;
  runtime_submitted_at: string | null;
  consumed_at: string | null;
  stage_updated_at: string | null;
  queue_ahead: number | null;
  queueChanged: boolean;
  stage: RemoteStageKind | null;
  detail: string | null;
  step_count: number | null;
}

export type IsShownTask = (taskId: string) => boolean;

const STAGE_KINDS: ReadonlySet<string> = new Set(["starting", "thinking", "tool", "responding"]);
const STEP_COUNT_MAX = 9999;
const DETAIL_MAX = 120;

const trimmed = (value: unknown): string => (typeof value === "string" ? value.trim() : "");
const textOrNull = (value: unknown): string | null => trimmed(value) || null;
const wholeCount = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.floor(value) : null;

export function normalizeRemoteStageKind(value: unknown): RemoteStageKind | null {
  const kind = trimmed(value).toLowerCase();
  return STAGE_KINDS.has(kind) ? (kind as RemoteStageKind) : null;
}

export function normalizeRemoteStepCount(value: unknown): number | null {
  const n = wholeCount(value);
  return n === null ? null : Math.min(n, STEP_COUNT_MAX);
}

// Besides the tokens every redaction here knows: more code-hosting tokens,
// chat-workspace tokens and cloud access keys, which a tool's output can
// carry into a stage detail.
const MORE_TOKEN_PREFIXES = ["gho", "ghu", "ghs", "ghr", "glpat", "xoxa", "xoxb", "xoxp", "xoxr", "xoxs", "AKIA", "AIza"];
const MORE_TOKENS = new RegExp(`\\b(?:${MORE_TOKEN_PREFIXES.join("|")})[_-]?[A-Za-z0-9._-]{8,}`, "g");

const fold = (text: string) => text.replace(/[\t\r\n]/g, " ").replace(/\s+/g, " ").trim();

// Local paths name a person's account and project: only the file name stays.
const HOME_PATH = /(?<![\w.:/~-])\/(?:Users|home|var|tmp|etc|opt|private|Volumes|root)(?=\/|\b)(?:\/[^\s/]*)*/g;
const DRIVE_PATH = /(?<![\w])[A-Za-z]:[\\/][^\s]*/g;

const lastSegment = (path: string, separators: RegExp) => {
  const parts = path.split(separators).filter(Boolean);
  return parts.length > 1 ? parts[parts.length - 1] : "***";
};

function hidePaths(text: string): string {
  return text
    .replace(HOME_PATH, (path) => lastSegment(path, /\//))
    .replace(DRIVE_PATH, (path) => {
      const name = path.slice(3).split(/[\\/]/).filter(Boolean).pop();
      return name ?? "***";
    });
}

// Stage details are shown beside a conversation: one line, no credentials,
// no local paths, short.
export function normalizeRemoteStageDetail(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const folded = fold(value);
  if (!folded) return null;
  const cleaned = fold(hidePaths(redactSecrets(folded).replace(MORE_TOKENS, "***")));
  if (!cleaned) return null;
  const points = [...cleaned];
  return points.length > DETAIL_MAX ? points.slice(0, DETAIL_MAX - 1).join("") + "…" : cleaned;
}

export function parseTaskStageEvent(event: unknown): TaskStageEvent | null {
  if (typeof event !== "object" || event === null) return null;
  const e = event as StreamEvent;
  if (e.type !== "task_stage") return null;
  const task_id = trimmed(e.task_id);
  const to = trimmed(e.to);
  const status = trimmed(e.status);
  if (!task_id || !to || !status) return null;
  const queue = e.queue as { version?: unknown } | null | undefined;
  return {
    task_id,
    to,
    from: trimmed(e.from),
    status,
    started_at: textOrNull(e.started_at),
    runtime_submitted_at: textOrNull(e.runtime_submitted_at),
    consumed_at: textOrNull(e.consumed_at),
    stage_updated_at: textOrNull(e.stage_updated_at),
    queue_ahead: wholeCount(e.queue_ahead),
    queueChanged: typeof queue === "object" && queue !== null && queue.version === 1,
    stage: normalizeRemoteStageKind(e.stage),
    detail: normalizeRemoteStageDetail(e.detail),
    step_count: normalizeRemoteStepCount(e.step_count),
  };
}

const shown = (taskId: unknown, isShownTask?: IsShownTask) => typeof taskId === "string" && taskId !== "" && !!isShownTask?.(taskId);

export const taskStageMatchesConversation = (stage: TaskStageEvent, alias: string, isShownTask?: IsShownTask): boolean =>
  (alias !== "" && stage.to === alias) || shown(stage.task_id, isShownTask);

export function replyWakesConversation(event: unknown, alias: string, isShownTask?: IsShownTask): boolean {
  if (typeof event !== "object" || event === null) return false;
  const e = event as StreamEvent;
  if (e.type !== "new_reply") return false;
  return (alias !== "" && e.from === alias) || shown(e.task_id, isShownTask);
}
