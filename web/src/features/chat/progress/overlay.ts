import type { TaskStageEvent } from "#/hub/streams/taskStage";
import type { ChatRow } from "../model/chatRow";
import { isFinishedRow, isConsumed, RUNNING_STATUSES, stageOrder, statusOf, statusOrder, timeMs } from "./status";

// Stage signals of the network stream laid over the rows they describe, so
// that a poll answered from an older read does not take progress back.

export const MAX_STAGE_OVERLAYS = 64;

export type StageOverlays = Map<string, TaskStageEvent>;

// Keeps the newest signal per task; the oldest task is dropped past the cap.
export function recordStageOverlay(map: StageOverlays, stage: TaskStageEvent): StageOverlays {
  const previous = map.get(stage.task_id);
  map.delete(stage.task_id);
  map.set(stage.task_id, previous ? mergeSignals(previous, stage) : stage);
  while (map.size > MAX_STAGE_OVERLAYS) map.delete(map.keys().next().value as string);
  return map;
}

function mergeSignals(older: TaskStageEvent, newer: TaskStageEvent): TaskStageEvent {
  const merged = mergeStageIntoRow(older as unknown as ChatRow, newer) as unknown as TaskStageEvent;
  return { ...newer, ...merged, task_id: newer.task_id, queueChanged: newer.queueChanged };
}

const hasStageFields = (s: TaskStageEvent): boolean => s.stage !== null || s.detail !== null || s.step_count !== null || s.stage_updated_at !== null;

function signalWins(row: ChatRow, s: TaskStageEvent): boolean {
  const rowAt = timeMs(row.stage_updated_at);
  const sigAt = timeMs(s.stage_updated_at);
  if (rowAt !== null && sigAt !== null && sigAt !== rowAt) return sigAt > rowAt;
  const rowCount = typeof row.step_count === "number" ? row.step_count : -1;
  if (s.step_count !== null && s.step_count !== rowCount) return s.step_count > rowCount;
  const rowStage = typeof row.stage === "string" && row.stage ? row.stage : null;
  return rowStage === null || stageOrder(s.stage) >= stageOrder(rowStage);
}

export function mergeStageIntoRow(row: ChatRow, s: TaskStageEvent): ChatRow {
  const next: ChatRow = { ...row };
  const from = statusOf(row);
  const to = (s.status ?? "").trim().toLowerCase();
  if (statusOrder(to) > statusOrder(from) && statusOrder(from) >= 0) next.status = to;
  for (const field of ["started_at", "runtime_submitted_at", "consumed_at"] as const) if (s[field]) next[field] = s[field];
  if (s.queue_ahead !== null) next.queue_ahead = s.queue_ahead;
  if (hasStageFields(s) && signalWins(row, s)) {
    const changed = s.stage !== null && s.stage !== row.stage;
    if (s.stage !== null) next.stage = s.stage;
    if (s.stage_updated_at !== null) next.stage_updated_at = s.stage_updated_at;
    if (s.detail !== null) next.detail = s.detail;
    else if (changed) next.detail = null;
  }
  const counts = [row.step_count, s.step_count].filter((n): n is number => typeof n === "number");
  if (counts.length) next.step_count = Math.max(...counts);
  const status = statusOf(next);
  const moving = Boolean(next.started_at) || isConsumed(next) || RUNNING_STATUSES.has(status) || status === "acked" || Boolean(next.stage);
  if (moving && typeof next.queue_ahead === "number") next.queue_ahead = 0;
  return next;
}

export function applyTaskStageToMessages(rows: readonly ChatRow[], stage: TaskStageEvent): ChatRow[] {
  let changed = false;
  const out = rows.map((row) => {
    if (row.task_id !== stage.task_id || isFinishedRow(row)) return row;
    changed = true;
    return mergeStageIntoRow(row, stage);
  });
  return changed ? out : (rows as ChatRow[]);
}

// Lays every stored signal over its row; a finished row drops its overlay.
export function applyStageOverlaysToMessages(rows: readonly ChatRow[], map: StageOverlays): ChatRow[] {
  if (map.size === 0) return rows as ChatRow[];
  let changed = false;
  const out = rows.map((row) => {
    const overlay = row.task_id ? map.get(row.task_id) : undefined;
    if (!overlay) return row;
    if (isFinishedRow(row)) {
      map.delete(row.task_id as string);
      return row;
    }
    changed = true;
    return mergeStageIntoRow(row, overlay);
  });
  return changed ? out : (rows as ChatRow[]);
}
