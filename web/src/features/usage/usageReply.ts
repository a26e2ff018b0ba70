// The strict reading of a usage reply. A reply that answers another
// question (network, period, node) or carries one impossible count is
// refused whole: a partly valid ranking would show wrong totals as true.

export interface UsageAsk {
  networkId: string;
  sinceHours: number;
  nodeId?: string;
}

export interface UsageCounts {
  input: number;
  output: number;
  cache: number;
  turns: number;
}

export interface ReportedUsage {
  nodeId: string;
  alias: string;
  counts: UsageCounts;
}

export interface ModelUsage {
  model: string;
  counts: UsageCounts;
}

export interface SeriesPoint {
  key: string;
  total: number;
  activeNodes?: number;
}

export interface UsageReply {
  rows: ReportedUsage[];
  scoped: boolean;
  visibleNodeCount: number | null;
  byModel: ModelUsage[];
  hourly: SeriesPoint[];
  daily: SeriesPoint[];
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);

// Absent takes the default; anything present must be a non-negative safe
// integer (null and numeric strings are refused here). -0 reads as 0.
function count(row: Obj, field: string, fallback: number | null): number | undefined {
  if (!(field in row) || row[field] === undefined) return fallback ?? undefined;
  const v = row[field];
  if (typeof v !== "number" || !Number.isSafeInteger(v) || v < 0) return undefined;
  return v === 0 ? 0 : v;
}

function countsOf(row: Obj): UsageCounts | null {
  const input = count(row, "input_tokens", null);
  const output = count(row, "output_tokens", null);
  const cache = count(row, "cache_read_tokens", 0);
  const turns = count(row, "turns", 0);
  if (input === undefined || output === undefined || cache === undefined || turns === undefined) return null;
  return { input, output, cache, turns };
}

function seriesOf(list: unknown, keyField: string): SeriesPoint[] | null {
  if (list === undefined || list === null) return [];
  if (!Array.isArray(list)) return null;
  const points: SeriesPoint[] = [];
  for (const item of list) {
    if (!isObj(item) || typeof item[keyField] !== "string") return null;
    const counts = countsOf({ input_tokens: 0, output_tokens: 0, ...item });
    if (!counts) return null;
    const point: SeriesPoint = { key: item[keyField] as string, total: counts.input + counts.output };
    if (typeof item.active_nodes === "number" && Number.isSafeInteger(item.active_nodes) && item.active_nodes >= 0) point.activeNodes = item.active_nodes;
    points.push(point);
  }
  return points;
}

export function readTokenUsageReply(reply: unknown, asked: UsageAsk): UsageReply | null {
  if (!isObj(reply) || reply.ok === false) return null;
  if (String(reply.network_id) !== asked.networkId) return null;
  if (Number(reply.since_hours) !== asked.sinceHours) return null;
  if (asked.nodeId) {
    if (reply.node_id !== asked.nodeId) return null;
  } else if (reply.node_id !== undefined && reply.node_id !== "") {
    return null;
  }
  const nodes = reply.nodes ?? [];
  if (!Array.isArray(nodes)) return null;
  const seen = new Set<string>();
  const rows: ReportedUsage[] = [];
  for (const item of nodes) {
    if (!isObj(item)) return null;
    const id = item.node_id;
    if (typeof id !== "string" || id === "" || seen.has(id)) return null;
    if (item.network_id !== undefined && String(item.network_id) !== asked.networkId) return null;
    const counts = countsOf(item);
    if (!counts) return null;
    seen.add(id);
    rows.push({ nodeId: id, alias: typeof item.alias === "string" ? item.alias : "", counts });
  }
  const byModel: ModelUsage[] = [];
  if (reply.by_model !== undefined && reply.by_model !== null) {
    if (!Array.isArray(reply.by_model)) return null;
    for (const item of reply.by_model) {
      if (!isObj(item) || typeof item.model !== "string") return null;
      const counts = countsOf(item);
      if (!counts) return null;
      byModel.push({ model: item.model, counts });
    }
  }
  const hourly = seriesOf(reply.hourly_24h, "hour");
  const daily = seriesOf(reply.daily_30d, "date");
  if (!hourly || !daily) return null;
  const scope = isObj(reply.scope) ? reply.scope : {};
  const visible = scope.visible_node_count;
  return {
    rows,
    scoped: scope.level === "scoped",
    visibleNodeCount: typeof visible === "number" && Number.isSafeInteger(visible) && visible >= 0 ? visible : null,
    byModel,
    hourly,
    daily,
  };
}
