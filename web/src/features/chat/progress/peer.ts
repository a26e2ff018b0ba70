import type { ChatRow } from "../model/chatRow";
import { readQueueReceipt } from "./queueReceipt";
import { ENDED_STATUSES, FAILED_STATUSES, hasAnswer, isFinishedRow, remoteStage, statusOf, timeMs } from "./status";
import { resolveChatWaitingState, STALE_WAITING_MS } from "./waiting";

// Tasks one node dispatched to another, as a card that follows the
// receiving node: when each stamp was reached, and what it is doing now.

export function isPeerDispatch(row: ChatRow, options: { outgoingView?: boolean } = {}): boolean {
  if (!row.task_id || row._proactive || row._pending || row._failed) return false;
  const fromNode = typeof row.from_node_id === "string" && row.from_node_id.trim() !== "";
  const toNode = typeof row.to_node_id === "string" && row.to_node_id.trim() !== "";
  return (fromNode || (options.outgoingView === true && toNode)) && typeof row.to_name === "string" && row.to_name.trim() !== "";
}

export type PeerStamp = "created" | "arrived" | "started" | "submitted" | "consumed" | "latest" | "finished";

const STAMPS: Array<[PeerStamp, string]> = [
  ["created", "created_at"],
  ["arrived", "delivered_at"],
  ["started", "started_at"],
  ["submitted", "runtime_submitted_at"],
  ["consumed", "consumed_at"],
  ["latest", "stage_updated_at"],
  ["finished", "completed_at"],
];

export interface PeerTimeline {
  stamps: Array<{ stamp: PeerStamp; atMs: number }>;
  // From created to finished, when both are known.
  durationMs: number | null;
}

export function peerTimeline(row: ChatRow): PeerTimeline {
  const stamps = STAMPS.flatMap(([stamp, field]) => {
    const atMs = timeMs(row[field]);
    return atMs === null ? [] : [{ stamp, atMs }];
  }).sort((a, b) => a.atMs - b.atMs);
  const created = timeMs(row.created_at);
  const finished = timeMs(row.completed_at);
  return { stamps, durationMs: created !== null && finished !== null ? Math.max(0, finished - created) : null };
}

export type PeerToolAction = "read" | "edit" | "write" | "delete" | "move" | "bash" | "grep" | "glob" | "web" | "plan" | "subagent" | "other";

const TOOL_ACTIONS: Array<[RegExp, PeerToolAction]> = [
  [/\b(?:read|view|cat)\w*/i, "read"],
  [/\b(?:edit|patch|replace|multiedit)\w*/i, "edit"],
  [/\b(?:write|create)\w*/i, "write"],
  [/\b(?:delete|remove|rm)\b/i, "delete"],
  [/\b(?:move|rename|mv)\b/i, "move"],
  [/\b(?:bash|shell|exec|command|terminal)\w*/i, "bash"],
  [/\b(?:grep|search|rg)\w*/i, "grep"],
  [/\b(?:glob|find|ls|list)\w*/i, "glob"],
  [/\b(?:web|fetch|browse|http)\w*/i, "web"],
  [/\b(?:plan|todo)\w*/i, "plan"],
  [/\b(?:task|agent|subagent|delegate)\w*/i, "subagent"],
];
const FILE_ACTIONS: ReadonlySet<PeerToolAction> = new Set(["read", "edit", "write", "delete", "move"]);
const SHOWN_FILE = /^[\p{L}\p{N} _.@()-]{1,80}$/u;

export function peerToolOf(detail: string): { action: PeerToolAction; file: string | null } {
  const action = TOOL_ACTIONS.find(([p]) => p.test(detail))?.[1] ?? "other";
  if (!FILE_ACTIONS.has(action)) return { action, file: null };
  const candidate = detail.split(/[\s·:：]+/).filter(Boolean).pop() ?? "";
  const name = candidate.split("/").pop() ?? "";
  return { action, file: name && SHOWN_FILE.test(name) && name !== detail.trim() ? name : null };
}

export type PeerActivity =
  | { kind: "queueExpired" | "replied" | "completed" | "failed" | "timeout" | "canceled" | "stale" | "queued" | "starting" | "responding" | "processing" | "delivered" | "pending"; steps: number | null }
  | { kind: "tool"; tool: PeerToolAction; file: string | null; steps: number | null };

const LATEST_FIELDS = ["stage_updated_at", "updated_at", "consumed_at", "runtime_submitted_at", "started_at", "delivered_at", "created_at"];

export function peerActivity(row: ChatRow, now: number): PeerActivity {
  const steps = typeof row.step_count === "number" ? row.step_count : null;
  const status = statusOf(row);
  const receipt = readQueueReceipt(row);
  if (FAILED_STATUSES.has(status) && receipt?.phase === "not_started") return { kind: "queueExpired", steps };
  if (isFinishedRow(row)) return { kind: hasAnswer(row) ? "replied" : "completed", steps };
  if (FAILED_STATUSES.has(status)) return { kind: status === "failed" ? "failed" : "timeout", steps };
  if (ENDED_STATUSES.has(status)) return { kind: "canceled", steps };
  for (const field of LATEST_FIELDS) {
    const at = timeMs(row[field]);
    if (at === null) continue;
    if (now - at >= STALE_WAITING_MS) return { kind: "stale", steps };
    break;
  }
  const waiting = resolveChatWaitingState({ task: row, nowMs: now });
  if (waiting?.stage === "queued" || waiting?.stage === "awaiting") return { kind: "queued", steps };
  if (waiting?.stage === "starting") return { kind: "starting", steps };
  const stage = remoteStage(row);
  if (stage === "responding") return { kind: "responding", steps };
  if (stage === "tool") return { kind: "tool", ...(() => { const t = peerToolOf(typeof row.detail === "string" ? row.detail : ""); return { tool: t.action, file: t.file }; })(), steps };
  if (waiting?.stage === "thinking" || waiting?.stage === "submitted") return { kind: "processing", steps };
  return { kind: status === "delivered" ? "delivered" : "pending", steps };
}
