// The usage ranking: the reported nodes merged with the network's node list,
// so that nodes that did not report still appear, unranked, at the end.
import { localeOrder } from "#/hub/localeOrder";
import type { ReportedUsage } from "./usageReply";

export interface RankedCounts {
  input: number;
  output: number;
  cache: number;
  turns: number;
  // Input, output and cache reads: what the ranking orders by.
  total: number;
}

export interface UsageRow {
  id: string;
  alias: string;
  name: string;
  counts: RankedCounts | null;
  rank: number | null;
}

export interface DirectoryNode {
  node_id?: unknown;
  alias?: unknown;
  display_name?: unknown;
}

export interface Ranking {
  rows: UsageRow[];
  total: RankedCounts;
  reported: number;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");
const label = (row: UsageRow) => row.name || row.alias || row.id;

export const rankingTotal = (row: ReportedUsage["counts"]): number => row.input + row.output + row.cache;

// `directory` null: the node list could not be read, only reported nodes
// are listed. `visible` false: a scoped viewer who sees no node at all.
export function buildRanking(reported: readonly ReportedUsage[], directory: readonly DirectoryNode[] | null, visible = true): Ranking {
  const zero: RankedCounts = { input: 0, output: 0, cache: 0, turns: 0, total: 0 };
  if (!visible) return { rows: [], total: zero, reported: 0 };
  const byId = new Map<string, UsageRow>();
  for (const r of reported) {
    byId.set(r.nodeId, { id: r.nodeId, alias: r.alias, name: "", counts: { ...r.counts, total: rankingTotal(r.counts) }, rank: null });
  }
  for (const node of directory ?? []) {
    const id = text(node.node_id);
    if (!id) continue;
    const known = byId.get(id);
    if (known) {
      known.name = text(node.display_name);
      known.alias = text(node.alias) || known.alias;
    } else {
      byId.set(id, { id, alias: text(node.alias), name: text(node.display_name), counts: null, rank: null });
    }
  }
  const rows = [...byId.values()].sort((a, b) => {
    if (!a.counts !== !b.counts) return a.counts ? -1 : 1;
    const byTotal = (b.counts?.total ?? 0) - (a.counts?.total ?? 0);
    if (byTotal !== 0) return byTotal;
    const byName = localeOrder.compare(label(a), label(b));
    if (byName !== 0) return byName;
    return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
  });
  const total = { ...zero };
  let reportedCount = 0;
  for (const row of rows) {
    if (!row.counts) continue;
    reportedCount += 1;
    row.rank = reportedCount;
    total.input += row.counts.input;
    total.output += row.counts.output;
    total.cache += row.counts.cache;
    total.turns += row.counts.turns;
    total.total += row.counts.total;
  }
  return { rows, total, reported: reportedCount };
}

export type RowFilter = "all" | "reported" | "missing";

// Reversing turns the reported rows around; the missing ones stay last.
export function visibleRows(rows: readonly UsageRow[], filter: RowFilter, query: string, reversed: boolean): UsageRow[] {
  const q = query.trim().toLowerCase();
  const kept = rows.filter((row) => {
    if (filter === "reported" && !row.counts) return false;
    if (filter === "missing" && row.counts) return false;
    if (!q) return true;
    return [row.name, row.alias, row.id].some((field) => field.toLowerCase().includes(q));
  });
  if (!reversed) return kept;
  const reported = kept.filter((row) => row.counts).reverse();
  return [...reported, ...kept.filter((row) => !row.counts)];
}
