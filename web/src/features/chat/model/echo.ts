import { dashboardRequestIdForLocalId } from "#/hub/send/requestId";
import { parseHubTime, type ChatRow } from "./chatRow";

// How a fetched Hub row takes the place of a message still kept locally.
// The request id is the exact test; Hubs that keep no request id leave only
// the text, which two identical messages share. So a text match is strictly
// one-to-one, from the current user, in a window that starts shortly before
// the send, and never removes a message whose send is still running (its
// failure could otherwise be hidden by an earlier identical message).

export const ECHO_TEXT_AFTER_MS = 360_000;
export const ECHO_TEXT_BEFORE_MS = 60_000;

export function clientRequestIdOf(row: ChatRow): string {
  const fromMeta = row.meta && typeof row.meta === "object" ? row.meta.client_request_id : undefined;
  if (typeof fromMeta === "string" && fromMeta) return fromMeta;
  if (typeof row.meta_json !== "string" || !row.meta_json) return "";
  try {
    const parsed: unknown = JSON.parse(row.meta_json);
    const id = parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>).client_request_id : undefined;
    return typeof id === "string" ? id : "";
  } catch {
    return "";
  }
}

// A message kept locally: an outbox entry or a local row.
export interface LocalSend {
  id: string;
  content: string;
  createdAt: number;
  // Pending rows wait for their own send; only the request id removes them.
  pending?: boolean;
  // A send running in any window: never removed by text.
  inFlight?: boolean;
  confirmedTaskId?: string;
}

export interface EchoContext {
  alias: string;
  // Task ids already taken by a successful send's answer (page-wide).
  claimedTaskIds?: ReadonlySet<string>;
  // Hub clock minus ours, from the newest send timing (0 when none).
  clockOffsetMs?: number;
}

const fromCurrentUser = (row: ChatRow, alias: string): boolean =>
  !row.from_node_id && !(row.from_name === alias && row.to_name !== alias);

// The ids of the local sends that the fetched rows confirm.
export function matchFetchedEchoes(locals: LocalSend[], fetched: ChatRow[], ctx: EchoContext): Set<string> {
  const confirmed = new Set<string>();
  const requestIds = new Set(fetched.map(clientRequestIdOf).filter(Boolean));
  const taskIds = new Set(fetched.map((r) => r.task_id).filter((id): id is string => Boolean(id)));
  const claimed = new Set(ctx.claimedTaskIds ?? []);
  const rest: LocalSend[] = [];
  for (const local of locals) {
    if (requestIds.has(dashboardRequestIdForLocalId(local.id))) confirmed.add(local.id);
    else if (local.confirmedTaskId && taskIds.has(local.confirmedTaskId)) confirmed.add(local.id);
    else rest.push(local);
  }
  // A fetched row matched by request id or taken by a send is no candidate.
  for (const row of fetched) {
    const requestId = clientRequestIdOf(row);
    if (row.task_id && requestId) claimed.add(row.task_id);
  }
  for (const local of locals) if (local.confirmedTaskId) claimed.add(local.confirmedTaskId);

  const offset = ctx.clockOffsetMs ?? 0;
  const candidates = fetched
    .filter((r) => !clientRequestIdOf(r) && fromCurrentUser(r, ctx.alias) && !(r.task_id && claimed.has(r.task_id)))
    .map((row) => ({ row, at: parseHubTime(row.created_at) - offset, text: (row.content ?? "").trim() }))
    .filter((c) => !Number.isNaN(c.at))
    .sort((a, b) => a.at - b.at);
  const used = new Set<number>();
  const oldestFirst = rest.filter((l) => !l.pending && !l.inFlight).sort((a, b) => a.createdAt - b.createdAt);
  for (const local of oldestFirst) {
    const text = local.content.trim();
    const index = candidates.findIndex(
      (c, i) =>
        !used.has(i) &&
        c.text === text &&
        c.at >= local.createdAt - ECHO_TEXT_BEFORE_MS &&
        c.at <= local.createdAt + ECHO_TEXT_AFTER_MS,
    );
    if (index < 0) continue;
    used.add(index);
    confirmed.add(local.id);
  }
  return confirmed;
}

export function localSendOfRow(row: ChatRow, inFlight: (id: string) => boolean = () => false): LocalSend | null {
  if (!row._localId) return null;
  const send: LocalSend = {
    id: row._localId,
    content: row.content ?? "",
    createdAt: parseHubTime(row.created_at),
    pending: Boolean(row._pending),
    inFlight: inFlight(row._localId),
  };
  if (row._confirmedTaskId) send.confirmedTaskId = row._confirmedTaskId;
  return send;
}

// The local rows that the fetched rows take the place of.
export function supersededLocalIds(rows: ChatRow[], fetched: ChatRow[], ctx: EchoContext, inFlight?: (id: string) => boolean): Set<string> {
  const locals = rows.map((r) => localSendOfRow(r, inFlight)).filter((l): l is LocalSend => l !== null);
  return matchFetchedEchoes(locals, fetched, ctx);
}

export function echoSupersededByFetched(row: ChatRow, fetched: ChatRow[], ctx: EchoContext, inFlight?: (id: string) => boolean): boolean {
  const local = localSendOfRow(row, inFlight);
  return local !== null && matchFetchedEchoes([local], fetched, ctx).has(local.id);
}
