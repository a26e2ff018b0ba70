// The agents list's sections: new messages, pinned, then one section per
// group (department, status or runtime), each with its rows in order, and
// the department tree's depth, prefix and hidden-unread sums.
import { isOnline, statusBucket, type AgentRow } from "./rows";
import type { GroupBy } from "./search";

export const UNASSIGNED_DEPT = "未归属";
export const UNREPORTED = "未上报";
export const OTHER_TEAM = "其他";
export const NEW_MESSAGES = "新消息";
export const PINNED = "置顶";
export const PATH_SEP = " / ";
export const MAX_INDENT = 3;
export const MAX_GUIDES = 4;

// Han by pinyin before Latin, lower case before upper: one collator for every sort.
export const collator = new Intl.Collator("zh-CN");

const STATUS_GROUPS = ["正在工作", "在线", "异常", "离线", UNREPORTED] as const;

export function statusGroup(status: string): string {
  switch (statusBucket(status)) {
    case "working":
      return "正在工作";
    case "online":
      return "在线";
    case "error":
      return "异常";
    case "offline":
      return "离线";
    default:
      return UNREPORTED;
  }
}

const TEAM_SEPARATORS = /[\s/_\-:|·]/u;

// The team an alias names by its prefix, cut by code points.
export function prefixTeam(alias: string): string {
  const name = alias.trim();
  if (!name) return OTHER_TEAM;
  const cut = name.search(TEAM_SEPARATORS);
  if (cut > 0) return name.slice(0, cut);
  const points = Array.from(name);
  return points.length <= 2 ? name : points.slice(0, 2).join("");
}

export interface GroupContext {
  groupBy: GroupBy;
  // Department path by alias; empty when the network has no departments.
  departmentOf: ReadonlyMap<string, string>;
  hasDepartments: boolean;
  // Department paths in the organisation's tree order.
  treeOrder: readonly string[];
}

export function groupTitle(row: AgentRow, ctx: GroupContext): string {
  if (ctx.groupBy === "status") return statusGroup(row.status);
  if (ctx.groupBy === "runtime") return row.runtime || UNREPORTED;
  if (!ctx.hasDepartments) return prefixTeam(row.alias);
  return ctx.departmentOf.get(row.alias) || UNASSIGNED_DEPT;
}

export interface RowFacts {
  pinned: ReadonlySet<string>;
  // Latest activity (a message or a task) in milliseconds, by alias.
  latestAt: ReadonlyMap<string, number>;
  // Unread counts by alias (the Hub's count; a hand mark counts as unread for the tab, not here).
  unread: ReadonlyMap<string, number>;
  // Newest unread message time by alias.
  newestUnreadAt: ReadonlyMap<string, number>;
}

export function compareRows(a: AgentRow, b: AgentRow, facts: RowFacts): number {
  const pa = facts.pinned.has(a.alias) ? 0 : 1;
  const pb = facts.pinned.has(b.alias) ? 0 : 1;
  if (pa !== pb) return pa - pb;
  const la = facts.latestAt.get(a.alias) ?? 0;
  const lb = facts.latestAt.get(b.alias) ?? 0;
  if (la !== lb) return lb - la;
  const oa = isOnline(a.status) ? 0 : 1;
  const ob = isOnline(b.status) ? 0 : 1;
  if (oa !== ob) return oa - ob;
  return collator.compare(a.alias, b.alias);
}

export type SectionKind = "new" | "pinned" | "group";

export interface Section {
  kind: SectionKind;
  title: string;
  rows: AgentRow[];
  online: number;
  unread: number;
}

function groupRank(title: string, ctx: GroupContext): number {
  if (ctx.groupBy === "status") return STATUS_GROUPS.indexOf(title as (typeof STATUS_GROUPS)[number]);
  if (ctx.groupBy === "runtime") return title === UNREPORTED ? 1 : 0;
  if (!ctx.hasDepartments) return 0;
  const at = ctx.treeOrder.indexOf(title);
  return at >= 0 ? at : ctx.treeOrder.length;
}

export function compareSections(a: Section, b: Section, ctx: GroupContext): number {
  const ua = ctx.groupBy === "department" && a.title === UNASSIGNED_DEPT ? 1 : 0;
  const ub = ctx.groupBy === "department" && b.title === UNASSIGNED_DEPT ? 1 : 0;
  if (ua !== ub) return ua - ub;
  const ra = groupRank(a.title, ctx);
  const rb = groupRank(b.title, ctx);
  if (ra !== rb) return ra - rb;
  const sa = a.online > 0 ? 0 : 1;
  const sb = b.online > 0 ? 0 : 1;
  if (sa !== sb) return sa - sb;
  if (a.online !== b.online) return b.online - a.online;
  return collator.compare(a.title, b.title);
}

const summed = (rows: AgentRow[], facts: RowFacts): Pick<Section, "online" | "unread"> => ({
  online: rows.filter((r) => isOnline(r.status)).length,
  unread: rows.reduce((n, r) => n + (facts.unread.get(r.alias) ?? 0), 0),
});

export function buildSections(rows: readonly AgentRow[], facts: RowFacts, ctx: GroupContext, searching: boolean): Section[] {
  const out: Section[] = [];
  let rest = [...rows];
  if (!searching) {
    const fresh = rest.filter((r) => (facts.unread.get(r.alias) ?? 0) > 0);
    if (fresh.length > 0) {
      fresh.sort((a, b) => (facts.newestUnreadAt.get(b.alias) ?? 0) - (facts.newestUnreadAt.get(a.alias) ?? 0) || collator.compare(a.alias, b.alias));
      out.push({ kind: "new", title: NEW_MESSAGES, rows: fresh, ...summed(fresh, facts) });
      rest = rest.filter((r) => !fresh.includes(r));
    }
  }
  const pinned = rest.filter((r) => facts.pinned.has(r.alias));
  if (pinned.length > 0) {
    pinned.sort((a, b) => compareRows(a, b, facts));
    out.push({ kind: "pinned", title: PINNED, rows: pinned, ...summed(pinned, facts) });
    rest = rest.filter((r) => !facts.pinned.has(r.alias));
  }
  const groups = new Map<string, AgentRow[]>();
  for (const r of rest) {
    const title = groupTitle(r, ctx);
    const list = groups.get(title);
    if (list) list.push(r);
    else groups.set(title, [r]);
  }
  const sections = [...groups].map(([title, list]): Section => {
    list.sort((a, b) => compareRows(a, b, facts));
    return { kind: "group", title, rows: list, ...summed(list, facts) };
  });
  sections.sort((a, b) => compareSections(a, b, ctx));
  return [...out, ...sections];
}

// ---- the department tree view --------------------------------------------

export type OnlineTone = "offline" | "full" | "partial";
export const onlineTone = (online: number, total: number): OnlineTone => (online === 0 ? "offline" : online >= total ? "full" : "partial");

export interface TreeHeader {
  title: string;
  // Ancestors that have a section of their own.
  depth: number;
  indent: number;
  guides: number;
  // The part of the path above with no section of its own, " › " between names.
  prefix: string;
  name: string;
  // Hidden below a collapsed ancestor.
  hidden: boolean;
  // The section's own unread plus that of the sections hidden below it.
  unread: number;
}

export function treeHeaders(sections: readonly Section[], collapsed: ReadonlySet<string>): TreeHeader[] {
  const titles = new Set(sections.filter((s) => s.kind === "group").map((s) => s.title));
  const headers = sections.map((s): TreeHeader => {
    if (s.kind !== "group" || s.title === UNASSIGNED_DEPT) return { title: s.title, depth: 0, indent: 0, guides: 0, prefix: "", name: s.title, hidden: false, unread: s.unread };
    const parts = s.title.split(PATH_SEP);
    let depth = 0;
    let lastOwn = -1;
    for (let i = 1; i < parts.length; i++) {
      if (titles.has(parts.slice(0, i).join(PATH_SEP))) {
        depth += 1;
        lastOwn = i;
      }
    }
    const prefixParts = parts.slice(lastOwn < 0 ? 0 : lastOwn, parts.length - 1);
    return {
      title: s.title,
      depth,
      indent: Math.min(depth, MAX_INDENT),
      guides: Math.min(depth, MAX_GUIDES),
      prefix: prefixParts.join(" › "),
      name: parts[parts.length - 1],
      hidden: false,
      unread: s.unread,
    };
  });
  const byTitle = new Map(headers.map((h) => [h.title, h]));
  headers.forEach((h, at) => {
    const parts = h.title.split(PATH_SEP);
    // The nearest collapsed ancestor with a section takes the hidden counts.
    for (let i = 1; i < parts.length; i++) {
      const above = parts.slice(0, i).join(PATH_SEP);
      const owner = byTitle.get(above);
      if (owner && collapsed.has(above)) {
        h.hidden = true;
        owner.unread += sections[at].unread;
        break;
      }
    }
  });
  return headers;
}
