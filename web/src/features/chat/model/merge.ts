import { CHAT_PAGE, clampLimit, parseHubTime, type ChatRow } from "./chatRow";

// Newest first by parsed time; rows without a time go last. Array.sort is
// stable, so ties keep their position.
function byTimeNewestFirst(rows: ChatRow[]): ChatRow[] {
  const times = new Map(rows.map((r) => [r, parseHubTime(r.created_at)]));
  return [...rows].sort((a, b) => {
    const ta = times.get(a) as number;
    const tb = times.get(b) as number;
    if (Number.isNaN(ta)) return Number.isNaN(tb) ? 0 : 1;
    if (Number.isNaN(tb)) return -1;
    return tb - ta;
  });
}

export function mergeMessagesNewestFirst(local: ChatRow[], rows: ChatRow[]): ChatRow[] {
  const seen = new Set<string>();
  const out: ChatRow[] = [];
  for (const row of [...local, ...rows]) {
    if (row._localId) {
      if (seen.has(row._localId)) continue;
      seen.add(row._localId);
    }
    out.push(row);
  }
  return byTimeNewestFirst(out);
}

// Hub rows only: both sides carry the Hub's own time text, so comparing the
// text orders them (local ISO rows join later through the parsing merge).
function before(a: ChatRow, b: ChatRow): boolean {
  const ca = a.created_at ?? "";
  const cb = b.created_at ?? "";
  if (ca !== cb) return ca < cb;
  return (a.task_id ?? "") < (b.task_id ?? "");
}

// A full page may end before older rows already loaded: keep those that are
// older than its last row. A row between (newer than the last row but not on
// the page) was deleted or moved on the Hub and goes.
export function mergeNewestPage(previous: ChatRow[], page: ChatRow[], limit: number): ChatRow[] {
  if (page.length < limit || page.length === 0) return [...page];
  const ids = new Set(page.map((r) => r.task_id).filter(Boolean));
  const last = page[page.length - 1];
  const older = previous.filter((r) => !(r.task_id && ids.has(r.task_id)) && before(r, last));
  return [...page, ...older];
}

const sideKey = (r: ChatRow): string =>
  r.task_id
    ? "id:" + r.task_id
    : "c:" + (r.from_name ?? "") + "|" + (r.to_name ?? "") + "|" + (r.created_at ?? "") + "|" + (r.content ?? "").slice(0, 40);

export function mergeConversationSides(pageRows: ChatRow[], outgoing: ChatRow[], n: number): ChatRow[] {
  const seen = new Set<string>();
  const out: ChatRow[] = [];
  for (const row of [...pageRows, ...outgoing]) {
    const key = sideKey(row);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(row);
  }
  out.sort((a, b) => {
    const ca = a.created_at ?? "";
    const cb = b.created_at ?? "";
    return ca === cb ? 0 : ca < cb ? 1 : -1;
  });
  return out.slice(0, Math.max(1, n));
}

export interface OlderPage {
  rows: ChatRow[];
  added: number;
}

export function mergeOlderPage(rows: ChatRow[], page: ChatRow[]): OlderPage {
  const ids = new Set(rows.map((r) => r.task_id).filter(Boolean));
  const fresh = page.filter((r) => !(r.task_id && ids.has(r.task_id)));
  return { rows: [...rows, ...fresh], added: fresh.length };
}

export const olderPageHasMore = (pageLength: number, added: number): boolean => pageLength >= CHAT_PAGE && added > 0;

export interface PageParams {
  to_name: string;
  limit: number;
  before?: string;
  before_task_id?: string;
  skipStats: true;
}

export const newestPageParams = (alias: string, n: number): PageParams => ({ to_name: alias, limit: clampLimit(n), skipStats: true });

export function olderPageParams(alias: string, pageRows: ChatRow[]): PageParams | null {
  for (let i = pageRows.length - 1; i >= 0; i--) {
    const row = pageRows[i];
    if (!row.created_at) continue;
    const params: PageParams = { to_name: alias, limit: CHAT_PAGE, before: row.created_at, skipStats: true };
    if (row.task_id) params.before_task_id = row.task_id;
    return params;
  }
  return null;
}

export type ChatSource = "tasks" | "proactive";

// A paint of one source keeps the local rows and the other source's rows.
export function mergeChatSource(rows: ChatRow[], incoming: ChatRow[], source: ChatSource): ChatRow[] {
  const local = rows.filter((r) => r._localId);
  const kept = rows.filter((r) => !r._localId && (source === "tasks" ? r._proactive : !r._proactive));
  return mergeMessagesNewestFirst(local, [...kept, ...incoming]);
}

const COMPARED = [
  "task_id",
  "_localId",
  "status",
  "content",
  "result",
  "reply",
  "meta_json",
  "in_reply_to",
  "thread_id",
  "turn_id",
  "created_at",
  "updated_at",
  "stage",
  "detail",
  "step_count",
  "stage_updated_at",
  "_pending",
  "_failed",
  "_failReason",
  "_retrying",
] as const;

// Unchanged lists are not replaced, so a poll does not re-render the rows.
export function sameChatMessages(a: ChatRow[], b: ChatRow[]): boolean {
  if (a.length !== b.length) return false;
  return a.every((row, i) => row === b[i] || COMPARED.every((k) => row[k] === b[i][k]));
}

// Once a minute a tick reloads everything loaded so far (up to the Hub's
// limit) so edits to older rows show; other ticks load the first page.
export const wideRefreshSize = (rowsLoaded: number): number => Math.min(200, Math.max(CHAT_PAGE, rowsLoaded));
