// How many messages of each agent the user has not seen, from the three
// sources in their order of trust: the Hub's own per-agent numbers, else the
// local ledger (unless the Hub says nothing is unread) plus the replies newer
// than the agent's watermark.
import { readServerUnread, readServerUnreadByAgent, type MessagesBody } from "#/hub/messages";
import type { UnreadLedger } from "./ledger";
import { replyMark, type Watermarks } from "./watermarks";

export interface ReplyRow {
  id?: unknown;
  from_alias?: unknown;
  to_alias?: unknown;
  type?: unknown;
  content?: unknown;
  created_at?: unknown;
  acked?: unknown;
  [field: string]: unknown;
}

const REPLY_TYPES: ReadonlySet<string> = new Set(["reply", "task", "message"]);
const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export function isReplyToUser(row: ReplyRow, username: string): boolean {
  if (!username || row.to_alias !== username) return false;
  if (!nonBlank(row.from_alias) || row.from_alias === username) return false;
  const type = row.type === undefined || row.type === null ? "reply" : row.type;
  return typeof type === "string" && REPLY_TYPES.has(type);
}

export function replyUnreadCounts(rows: readonly ReplyRow[], username: string, marks: Watermarks): Record<string, number> {
  const out: Record<string, number> = {};
  for (const row of rows) {
    if (!isReplyToUser(row, username)) continue;
    const at = replyMark(row.created_at);
    if (!at) continue;
    const agent = row.from_alias as string;
    const mark = Object.hasOwn(marks, agent) ? marks[agent] : "";
    if (at > mark) out[agent] = (out[agent] ?? 0) + 1;
  }
  return out;
}

export function unreadCountForAgentRow(
  serverBody: MessagesBody | null,
  ledger: UnreadLedger,
  alias: string,
  replyCounts: Readonly<Record<string, number>>,
): number {
  const byAgent = serverBody ? readServerUnreadByAgent(serverBody) : null;
  if (byAgent) return Object.hasOwn(byAgent, alias) ? byAgent[alias] : 0;
  const total = serverBody ? readServerUnread(serverBody) : null;
  const local = total === 0 ? 0 : Object.hasOwn(ledger.counts, alias) ? ledger.counts[alias] : 0;
  return local + (Object.hasOwn(replyCounts, alias) ? replyCounts[alias] : 0);
}

export interface CountSources {
  ledger: UnreadLedger;
  serverBody: MessagesBody | null;
  replyRows: readonly ReplyRow[];
  replyUsername: string;
  replyWatermarks: Watermarks;
}

export function agentUnreadCounts(s: CountSources, hostSupervisors: ReadonlySet<string> = new Set()): Record<string, number> {
  const replies = replyUnreadCounts(s.replyRows, s.replyUsername, s.replyWatermarks);
  const raw = s.serverBody?.unread_by_agent;
  const serverAliases = typeof raw === "object" && raw !== null && !Array.isArray(raw) ? Object.keys(raw) : [];
  const aliases = new Set([...serverAliases, ...Object.keys(replies), ...Object.keys(s.ledger.counts)]);
  const out: Record<string, number> = {};
  for (const alias of aliases) {
    if (!alias || alias === "hub" || hostSupervisors.has(alias)) continue;
    const n = unreadCountForAgentRow(s.serverBody, s.ledger, alias, replies);
    if (n > 0) out[alias] = n;
  }
  return out;
}

// The agent's messages that the Hub still holds unacknowledged, as known
// here: its person messages and its replies to the user.
export function unackedIdsForAgent(s: Pick<CountSources, "serverBody" | "replyRows" | "replyUsername">, alias: string): string[] {
  const ids = new Set<string>();
  for (const m of s.serverBody?.messages ?? []) {
    if (m.from_session === alias && (m.acked === 0 || m.acked === false) && nonBlank(m.message_id)) ids.add(m.message_id);
  }
  for (const r of s.replyRows) {
    if (r.from_alias === alias && isReplyToUser(r, s.replyUsername) && (r.acked === 0 || r.acked === false) && nonBlank(r.id)) ids.add(r.id);
  }
  return [...ids];
}
