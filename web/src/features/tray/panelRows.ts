import { formatUnreadBadge, type UnreadBadge } from "#/features/unread/badge";

export interface TrayPanelRow {
  alias: string;
  count: number;
  badge: UnreadBadge;
}

// Rows in the order the shell sent them (its own order, which the panel
// keeps): entries without an alias or without a positive count are dropped.
export function trayPanelRows(items: unknown): TrayPanelRow[] {
  if (!Array.isArray(items)) return [];
  const rows: TrayPanelRow[] = [];
  for (const item of items) {
    if (typeof item !== "object" || item === null) continue;
    const { alias, count } = item as { alias?: unknown; count?: unknown };
    if (typeof alias !== "string" || alias.trim() === "") continue;
    if (typeof count !== "number" || !Number.isFinite(count) || count <= 0) continue;
    const badge = formatUnreadBadge(Math.floor(count));
    if (badge) rows.push({ alias: alias.trim(), count: Math.floor(count), badge });
  }
  return rows;
}
