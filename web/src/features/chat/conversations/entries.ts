// The conversation list's rows: one per agent the Hub knows, newest activity
// first, split into the shown and the hidden section by the account's flags,
// each with its unread badge (a count, or the dot of a hand mark).
import type { MessageRow } from "#/hub/messages";
import type { HubSession } from "#/hub/nodes/cache";
import type { ReplyRow } from "#/features/unread/counts";
import { formatUnreadBadge } from "#/features/unread/badge";
import { parseHubTime } from "../model/chatRow";
import { partitionHidden, rowBadgeWithManual, rowIsUnread, type ConversationFlags, type RowBadge } from "../flags/conversationFlags";

export interface ConversationEntry {
  alias: string;
  online: boolean;
  // Milliseconds; 0 when nothing is known.
  latestAt: number;
  preview: string;
  count: number;
  status?: string;
}

export interface ActivitySources {
  sessions: readonly HubSession[];
  networkId: string;
  counts: Readonly<Record<string, number>>;
  inbox: readonly MessageRow[];
  replies: readonly ReplyRow[];
  // The chat screens' own record of each conversation's newest row.
  chatLatest: ReadonlyMap<string, { at: number; text: string }>;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const ONLINE = new Set(["online", "idle", "busy", "working", "running"]);

export function conversationEntries(s: ActivitySources): ConversationEntry[] {
  const byAlias = new Map<string, ConversationEntry>();
  const note = (alias: string, at: number, preview: string) => {
    const e = byAlias.get(alias);
    if (e && Number.isFinite(at) && at > e.latestAt) {
      e.latestAt = at;
      e.preview = preview;
    }
  };
  for (const session of s.sessions) {
    const alias = text(session.alias);
    const network = text(session.network_id);
    if (!alias || (s.networkId && network && network !== s.networkId) || byAlias.has(alias)) continue;
    byAlias.set(alias, { alias, online: ONLINE.has(text(session.status).toLowerCase()), latestAt: 0, preview: "", count: s.counts[alias] ?? 0, status: text(session.status) });
  }
  for (const m of s.inbox) note(text(m.from_session), parseHubTime(m.created_at), text(m.title) || text(m.content));
  for (const r of s.replies) note(text(r.from_alias), parseHubTime(r.created_at), text(r.content));
  for (const [key, latest] of s.chatLatest) note(key.slice(key.indexOf("\u0000") + 1), latest.at, latest.text);
  return [...byAlias.values()].sort((a, b) => b.latestAt - a.latestAt || a.alias.localeCompare(b.alias));
}

export interface ListRow extends ConversationEntry {
  unread: boolean;
  manual: boolean;
  badge: RowBadge | null;
}

export function listSections(entries: ConversationEntry[], flags: ConversationFlags): { visible: ListRow[]; hidden: ListRow[] } {
  const rows = entries.map((e): ListRow => {
    const manual = flags.manualUnread.includes(e.alias);
    const counted = formatUnreadBadge(e.count);
    return { ...e, manual, unread: rowIsUnread(e.count, manual), badge: rowBadgeWithManual(counted ? { kind: "count", count: e.count } : null, manual) };
  });
  return partitionHidden(rows, flags, (r) => r.latestAt, false);
}
