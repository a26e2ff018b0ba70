// The agents list's tabs, stored choices, external filter, descriptions,
// badge colour and counts: the rules its view applies to the rows.
import { isOffline, isOnline, isWorking, type AgentRow } from "./rows";
import type { GroupBy } from "./search";
import { prefixTeam } from "./sections";

export type AgentTab = "all" | "unread" | "working" | "local";

export const GROUP_BY_KEY = "agent_list_group_by_v1";
export const TAB_KEY = "agent_list_tab_v1";
export const COLLAPSED_KEY = "agent_list_collapsed_v1";

export const readGroupBy = (stored: unknown): GroupBy => (stored === "status" || stored === "runtime" ? stored : "department");

// A stored "local" tab reads as "all" while no local node is known for the scope.
export function readTab(stored: unknown, localTabShown: boolean): AgentTab {
  if (stored === "unread" || stored === "working") return stored;
  if (stored === "local") return localTabShown ? "local" : "all";
  return "all";
}

export function readCollapsed(stored: unknown): string[] {
  let value: unknown = stored;
  if (typeof stored === "string") {
    try {
      value = JSON.parse(stored);
    } catch {
      return [];
    }
  }
  if (!Array.isArray(value)) return [];
  return [...new Set(value.filter((v): v is string => typeof v === "string" && v.trim() !== ""))];
}

export interface TabFacts {
  selected?: string;
  unread: ReadonlyMap<string, number>;
  manualUnread: ReadonlySet<string>;
  isLocal(row: AgentRow): boolean;
}

export function inTab(row: AgentRow, tab: AgentTab, f: TabFacts): boolean {
  switch (tab) {
    case "working":
      return isWorking(row.status);
    case "unread":
      return row.alias === f.selected || (f.unread.get(row.alias) ?? 0) > 0 || f.manualUnread.has(row.alias);
    case "local":
      return f.isLocal(row);
    default:
      return true;
  }
}

export const tabCountText = (n: number): string => (n <= 0 ? "" : n > 99 ? "99+" : String(n));

export interface ListFilter {
  status?: "online" | "working" | "error" | "offline";
  group?: string;
  host?: string;
  hostLabel?: string;
  aliases?: readonly string[];
}

export function matchesFilter(row: AgentRow, f: ListFilter | undefined): boolean {
  if (!f) return true;
  if (f.status === "online" && !isOnline(row.status)) return false;
  if (f.status === "working" && !isWorking(row.status)) return false;
  if (f.status === "error" && !["error", "failed", "blocked"].includes(row.status)) return false;
  if (f.status === "offline" && !isOffline(row.status)) return false;
  if (f.group && prefixTeam(row.alias) !== f.group) return false;
  if (f.host) {
    const host = row.hostname.trim();
    if (host ? host !== f.host : !(f.aliases ?? []).includes(row.alias)) return false;
  }
  return true;
}

const FILTER_STATUS_LABEL = { online: "在线", working: "工作中", error: "异常", offline: "离线" } as const;

export function filterLabel(f: ListFilter | undefined): string {
  if (!f) return "";
  const parts: string[] = [];
  if (f.host) parts.push(`机器 ${f.hostLabel || f.host}`);
  if (f.group) parts.push(f.group);
  if (f.status) parts.push(FILTER_STATUS_LABEL[f.status]);
  return parts.join(" · ");
}

// ---- descriptions ----------------------------------------------------------

export const DESCRIPTION_SUMMARY_MAX = 80;
const DESCRIPTION_LABEL = /^(负责|能干什么|什么事找我|不做|职责|简介|个性签名|签名)\s*[：:]\s*/u;

export function descriptionSummary(description: unknown): string {
  if (typeof description !== "string") return "";
  const lines = description.split(/\r\n?|\n/);
  for (const line of lines) {
    const content = line.trim().replace(DESCRIPTION_LABEL, "").replace(/\s+/g, " ").trim();
    if (!content) continue;
    const points = Array.from(content);
    return points.length > DESCRIPTION_SUMMARY_MAX ? `${points.slice(0, DESCRIPTION_SUMMARY_MAX).join("")}…` : content;
  }
  return "";
}

type NodeLike = Record<string, unknown>;
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// The description of a row: by node id, else by alias (the latest updated node of that alias).
export function descriptionFor(row: AgentRow, nodes: readonly NodeLike[]): string {
  const byId = row.nodeId ? nodes.find((n) => text(n.node_id) === row.nodeId) : undefined;
  if (byId) return text(byId.description);
  const same = nodes.filter((n) => text(n.alias) === row.alias);
  if (same.length === 0) return "";
  same.sort((a, b) => text(b.updated_at).localeCompare(text(a.updated_at)));
  return text(same[0].description);
}

// ---- badge colour ------------------------------------------------------------

export const FIXED_BADGE_RED = "#c62828";
export const MIN_BADGE_CONTRAST = 4.5;

function channel(v: number): number {
  const c = v / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

export function luminance(hex: string): number | null {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) return null;
  const n = parseInt(m[1], 16);
  return 0.2126 * channel((n >> 16) & 255) + 0.7152 * channel((n >> 8) & 255) + 0.0722 * channel(n & 255);
}

export const contrastWithWhite = (hex: string): number | null => {
  const l = luminance(hex);
  return l === null ? null : 1.05 / (l + 0.05);
};

// The given colour when white text on it reads, else the fixed red.
export function unreadBadgeColor(preferred: string): string {
  const c = contrastWithWhite(preferred);
  return c !== null && c >= MIN_BADGE_CONTRAST ? preferred : FIXED_BADGE_RED;
}

// ---- section header meta -------------------------------------------------------

export function sectionCountText(kind: "department" | "other", online: number, total: number, narrow: boolean): string {
  if (kind === "department") return narrow ? `${online}/${total}` : `${online}/${total} 在线`;
  return `${total} 个`;
}

export function sectionUnreadText(unread: number, narrow: boolean): string {
  if (unread <= 0) return "";
  return narrow ? `未读 ${unread}` : `${unread} 条未读`;
}

// The header wraps with a large title font, or in a narrow list with unread news.
export const headerWraps = (titleFontPx: number, listWidth: number, unread: number): boolean => titleFontPx >= 17 || (listWidth <= 320 && unread > 0);
