import type { ChatRow } from "../model/chatRow";
import { IDENTITY_PENDING_LABEL, LEGACY_USER_CLIENT_LABEL } from "../model/sender";

// "Only me": the user's own exchange with the agent, and the agent's work
// that descends from it; scheduled jobs and other people's traffic hide.

export interface OnlyMeContext {
  alias: string;
  currentUsername: string;
  currentUserId?: string | null;
}

const SYSTEM_SENDERS: ReadonlySet<string> = new Set(["scheduler", "hub", "system", "cron"]);
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function rowMeta(row: ChatRow): Record<string, unknown> {
  if (row.meta && typeof row.meta === "object") return row.meta;
  if (typeof row.meta_json !== "string" || !row.meta_json) return {};
  try {
    const parsed: unknown = JSON.parse(row.meta_json);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export function isSystemRow(row: ChatRow, meta: Record<string, unknown> = rowMeta(row)): boolean {
  for (const f of ["from_name", "from_username", "from_session", "sender"]) if (SYSTEM_SENDERS.has(text(row[f]).toLowerCase())) return true;
  if (meta.scheduled === true || text(meta.schedule_id)) return true;
  return text(row.content).startsWith("[scheduled by");
}

const knownName = (ctx: OnlyMeContext): string => (ctx.currentUsername && ctx.currentUsername !== IDENTITY_PENDING_LABEL ? ctx.currentUsername : "");

export function isSentByCurrentUser(row: ChatRow, ctx: OnlyMeContext, meta: Record<string, unknown> = rowMeta(row)): boolean {
  if (row._localId) return true;
  if (row._proactive || isSystemRow(row, meta) || text(row.from_node_id)) return false;
  if (text(row.from_name) === ctx.alias && text(row.to_name) !== ctx.alias) return false;
  const userId = text(ctx.currentUserId);
  const fromId = text(row.from_user_id) || text(meta.from_user_id);
  if (userId && fromId) return userId === fromId;
  const name = text(row.from_username) || text(row.from_name) || text(row.from_session) || text(row.sender);
  if (!name) return !["assistant", "system", "tool"].includes(text(row.role));
  if (SYSTEM_SENDERS.has(name.toLowerCase())) return false;
  return name === LEGACY_USER_CLIENT_LABEL || (knownName(ctx) !== "" && name === knownName(ctx));
}

export function isSentToCurrentUser(row: ChatRow, ctx: OnlyMeContext, meta: Record<string, unknown> = rowMeta(row)): boolean {
  if (row._proactive) return true;
  if (text(row.to_node_id)) return false;
  const userId = text(ctx.currentUserId);
  const toId = text(row.to_user_id) || text(meta.to_user_id);
  if (userId && toId) return userId === toId;
  const name = knownName(ctx);
  if (!name) return false;
  return [row.to_username, row.to_name, row.to_session, meta.to_username].some((v) => text(v) === name);
}

const ownIds = (row: ChatRow): string[] => [text(row.task_id), text(row._confirmedTaskId), text(row.turn_id)].filter(Boolean);
function parentIds(row: ChatRow, meta: Record<string, unknown>): string[] {
  const out: string[] = [];
  for (const source of [row, meta]) for (const f of ["in_reply_to", "reply_to", "parent_task_id"]) if (text(source[f])) out.push(text(source[f]));
  return out;
}

export function filterOnlyMeMessages(rows: readonly ChatRow[], ctx: OnlyMeContext): ChatRow[] {
  const metas = rows.map(rowMeta);
  const kept = new Set<number>();
  const ids = new Set<string>();
  rows.forEach((row, i) => {
    if (isSentByCurrentUser(row, ctx, metas[i]) || isSentToCurrentUser(row, ctx, metas[i])) {
      kept.add(i);
      for (const id of ownIds(row)) ids.add(id);
    }
  });
  // Descendants of kept rows, to any depth: repeat until a pass adds nothing.
  for (let added = true; added; ) {
    added = false;
    rows.forEach((row, i) => {
      if (kept.has(i) || isSystemRow(row, metas[i])) return;
      if ([...parentIds(row, metas[i]), ...ownIds(row)].some((id) => ids.has(id))) {
        kept.add(i);
        for (const id of ownIds(row)) ids.add(id);
        added = true;
      }
    });
  }
  return rows.filter((_, i) => kept.has(i));
}
