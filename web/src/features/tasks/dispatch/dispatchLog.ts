// The dispatch log of the phone task screen: the Hub's agent tasks, newest
// first, read in growing pages, sorted into a few status buckets the chips
// filter by.
import type { TaskRow } from "#/hub/tasks";
import { hubMs } from "#/hub/hubTime";

export const DISPATCH_POLL_MS = 5_000;
export const DISPATCH_PAGE = 30;

export type DispatchBucket = "running" | "failed" | "replied" | "pending" | "unknown";
export type DispatchChip = "all" | "running" | "failed" | "replied";
export const DISPATCH_CHIPS: readonly DispatchChip[] = ["all", "running", "failed", "replied"];

const BUCKETS: Record<string, DispatchBucket> = {
  running: "running",
  working: "running",
  delivered: "running",
  failed: "failed",
  error: "failed",
  timeout: "failed",
  replied: "replied",
  completed: "replied",
  pending: "pending",
  created: "pending",
  "": "pending",
};

export function dispatchBucket(status: unknown): DispatchBucket {
  const s = typeof status === "string" ? status.trim().toLowerCase() : status === undefined || status === null ? "" : "?";
  return BUCKETS[s] ?? "unknown";
}

export interface DispatchEntry {
  id: string;
  bucket: DispatchBucket;
  status: string;
  high: boolean;
  atMs: number | null;
  from: string;
  to: string;
  content: string;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// Rows without a task id cannot be told apart and are left out.
export function readDispatchRows(rows: readonly TaskRow[] | undefined): DispatchEntry[] {
  const out: DispatchEntry[] = [];
  const seen = new Set<string>();
  for (const row of rows ?? []) {
    const id = text(row?.task_id);
    if (!id || seen.has(id)) continue;
    seen.add(id);
    const at = hubMs(row.created_at);
    out.push({
      id,
      bucket: dispatchBucket(row.status),
      status: text(row.status),
      high: text(row.priority).toLowerCase() === "high",
      atMs: at > 0 ? at : null,
      from: text(row.from_name),
      to: text(row.to_name),
      content: typeof row.content === "string" ? row.content.trim() : "",
    });
  }
  return out;
}

export function dispatchCounts(entries: readonly DispatchEntry[]): Record<DispatchChip, number> {
  const counts: Record<DispatchChip, number> = { all: entries.length, running: 0, failed: 0, replied: 0 };
  for (const e of entries) if (e.bucket === "running" || e.bucket === "failed" || e.bucket === "replied") counts[e.bucket] += 1;
  return counts;
}

export const filterDispatch = (entries: readonly DispatchEntry[], chip: DispatchChip): DispatchEntry[] => (chip === "all" ? [...entries] : entries.filter((e) => e.bucket === chip));

// Reaching the end asks for 30 more, but only while the last answer filled
// the limit: a shorter one was the whole log.
export const nextDispatchLimit = (limit: number, received: number): number => (received >= limit ? limit + DISPATCH_PAGE : limit);
