// The conversation list's own marks on top of the unread counts, per
// account: conversations the user hid (until something newer arrives) and
// conversations marked unread by hand.
import { t } from "#/i18n/translate";
import "./texts";

export interface ConversationFlags {
  // Alias → the conversation's latest activity (ms) when it was hidden.
  hidden: Record<string, number>;
  manualUnread: string[];
}

export const emptyConversationFlags = (): ConversationFlags => ({ hidden: {}, manualUnread: [] });

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// Anything of the wrong shape is dropped, entry by entry: a store another
// version wrote still gives the entries this one understands.
export function parseConversationFlags(value: unknown): ConversationFlags {
  const flags = emptyConversationFlags();
  if (!isRecord(value)) return flags;
  if (isRecord(value.hidden)) {
    for (const [alias, at] of Object.entries(value.hidden)) {
      if (alias !== "" && typeof at === "number" && Number.isFinite(at) && at >= 0) flags.hidden[alias] = at;
    }
  }
  if (Array.isArray(value.manualUnread)) {
    for (const alias of value.manualUnread) {
      if (typeof alias === "string" && alias !== "" && !flags.manualUnread.includes(alias)) flags.manualUnread.push(alias);
    }
  }
  return flags;
}

export const serializeConversationFlags = (flags: ConversationFlags): string => JSON.stringify({ hidden: flags.hidden, manualUnread: flags.manualUnread });

export function hideConversation(flags: ConversationFlags, alias: string, latestAt: number): ConversationFlags {
  return {
    hidden: { ...flags.hidden, [alias]: Number.isFinite(latestAt) && latestAt >= 0 ? latestAt : 0 },
    manualUnread: flags.manualUnread.filter((a) => a !== alias),
  };
}

export function restoreConversation(flags: ConversationFlags, alias: string): ConversationFlags {
  if (!Object.hasOwn(flags.hidden, alias)) return flags;
  const hidden = { ...flags.hidden };
  delete hidden[alias];
  return { ...flags, hidden };
}

// Hidden while nothing happened after it was hidden: a newer message shows
// it again.
export function isConversationHidden(flags: ConversationFlags, alias: string, latestAt: number): boolean {
  if (!Object.hasOwn(flags.hidden, alias)) return false;
  return !(latestAt > flags.hidden[alias]);
}

export function pruneRevivedHidden(flags: ConversationFlags, latestByAlias: Record<string, number>): ConversationFlags {
  const revived = Object.keys(flags.hidden).filter((alias) => Object.hasOwn(latestByAlias, alias) && !isConversationHidden(flags, alias, latestByAlias[alias]));
  if (revived.length === 0) return flags;
  const hidden = { ...flags.hidden };
  for (const alias of revived) delete hidden[alias];
  return { ...flags, hidden };
}

export function partitionHidden<R extends { alias: string }>(
  rows: R[],
  flags: ConversationFlags,
  latestOf: (row: R) => number,
  showAll: boolean,
): { visible: R[]; hidden: R[] } {
  if (showAll) return { visible: rows, hidden: [] };
  const visible: R[] = [];
  const hidden: R[] = [];
  for (const row of rows) (isConversationHidden(flags, row.alias, latestOf(row)) ? hidden : visible).push(row);
  return { visible, hidden };
}

export function markManualUnread(flags: ConversationFlags, alias: string): ConversationFlags {
  if (alias === "" || flags.manualUnread.includes(alias)) return flags;
  return { ...flags, manualUnread: [...flags.manualUnread, alias] };
}

export function clearManualUnread(flags: ConversationFlags, alias: string): ConversationFlags {
  if (!flags.manualUnread.includes(alias)) return flags;
  return { ...flags, manualUnread: flags.manualUnread.filter((a) => a !== alias) };
}

export const rowIsUnread = (count: number, manual: boolean): boolean => count > 0 || manual;

export type RowBadge = { kind: "count"; count: number } | { kind: "dot"; label: string };

// A counted badge wins; a hand mark without a count is a dot.
export function rowBadgeWithManual(badge: RowBadge | null, manual: boolean): RowBadge | null {
  if (badge) return badge;
  return manual ? { kind: "dot", label: t("chat.flags.markedUnread") } : null;
}
