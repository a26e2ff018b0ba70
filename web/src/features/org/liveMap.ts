// The live map: departments as clusters of agents around the organisation's
// core, and arrows for the work handed between clusters in the last ten
// minutes. Traffic from the scheduler, the system or anyone who is not an
// agent of the map starts at the core. Looking inside a department makes its
// sub-departments the clusters, with a cluster of its own direct agents.
import { hubMs } from "#/hub/hubTime";
import { localeOrder } from "#/hub/localeOrder";
import type { PlacedAgent } from "./placement";
import type { LiveOf } from "./showcase";
import type { DepartmentTree } from "./tree";

export const LIVE_MAP_POLL_MS = 30000;
export const LIVE_MAP_WINDOW_MIN = 10;
export const MAP_CORE = "__core__";
export const MAP_UNASSIGNED = "__unassigned__";

export interface MapDot {
  nodeId: string;
  alias: string;
  live: boolean;
}

export interface MapCluster {
  id: string;
  name: string;
  // "department": can be looked into; "direct": the focused department's
  // own agents; "unassigned": agents in no department.
  kind: "department" | "direct" | "unassigned";
  drillable: boolean;
  dots: MapDot[];
  running: number;
}

export interface MapArrow {
  from: string;
  to: string;
  count: number;
  latestAt: number;
}

export interface LiveMap {
  clusters: MapCluster[];
  arrows: MapArrow[];
}

export interface MapTask {
  from_name?: unknown;
  to_name?: unknown;
  created_at?: unknown;
  [field: string]: unknown;
}

const SYSTEM_SENDERS = new Set(["scheduler", "system", "cron"]);
const key = (alias: string) => alias.trim().toLowerCase();

// The cluster an agent belongs to under the focus: the ancestor just below
// the focus (a root at the top), the focus itself for its direct agents,
// null for agents outside the focused subtree.
function clusterOf(tree: DepartmentTree, departmentId: string | null, focus: string | null): string | null {
  if (departmentId === null || !tree.byId.has(departmentId)) return focus === null ? MAP_UNASSIGNED : null;
  if (departmentId === focus) return focus;
  const seen = new Set<string>();
  let at: string = departmentId;
  for (;;) {
    if (seen.has(at)) return null;
    seen.add(at);
    const parent = tree.parentOf.get(at) ?? null;
    if (parent === focus) return at;
    if (parent === null) return null;
    at = parent;
  }
}

const byLiveThenAlias = (a: MapDot, b: MapDot) => Number(b.live) - Number(a.live) || localeOrder.compare(a.alias, b.alias) || (a.nodeId < b.nodeId ? -1 : a.nodeId > b.nodeId ? 1 : 0);

export function liveMapOf(
  tree: DepartmentTree,
  agents: readonly PlacedAgent[],
  live: LiveOf,
  tasks: readonly MapTask[],
  now: number,
  focus: string | null,
  names: { direct: string; unassigned: string },
): LiveMap {
  const clusters = new Map<string, MapCluster>();
  const top = focus === null ? tree.roots : (tree.childrenOf.get(focus) ?? []);
  if (focus !== null && tree.byId.has(focus)) {
    clusters.set(focus, { id: focus, name: names.direct, kind: "direct", drillable: false, dots: [], running: 0 });
  }
  for (const id of top) {
    clusters.set(id, { id, name: tree.byId.get(id)?.name ?? id, kind: "department", drillable: (tree.childrenOf.get(id) ?? []).length > 0, dots: [], running: 0 });
  }
  const aliasCluster = new Map<string, string>();
  for (const agent of agents) {
    const at = clusterOf(tree, agent.departmentId, focus);
    if (at === null) continue;
    if (at === MAP_UNASSIGNED && !clusters.has(MAP_UNASSIGNED)) {
      clusters.set(MAP_UNASSIGNED, { id: MAP_UNASSIGNED, name: names.unassigned, kind: "unassigned", drillable: false, dots: [], running: 0 });
    }
    const cluster = clusters.get(at);
    if (!cluster) continue;
    const isLive = live(agent);
    cluster.dots.push({ nodeId: agent.nodeId, alias: agent.alias, live: isLive });
    if (isLive) cluster.running += 1;
    aliasCluster.set(key(agent.alias), at);
  }
  // The focused department's own cluster only when it has agents of its own.
  if (focus !== null && clusters.get(focus)?.dots.length === 0) clusters.delete(focus);
  for (const cluster of clusters.values()) cluster.dots.sort(byLiveThenAlias);

  const arrows = new Map<string, MapArrow>();
  const since = now - LIVE_MAP_WINDOW_MIN * 60000;
  for (const task of tasks) {
    const from = typeof task.from_name === "string" ? task.from_name : "";
    const to = typeof task.to_name === "string" ? task.to_name : "";
    const at = hubMs(task.created_at);
    if (!to || at === 0 || at < since || at > now + 60000) continue;
    const target = aliasCluster.get(key(to));
    if (target === undefined) continue;
    const source = SYSTEM_SENDERS.has(key(from)) ? MAP_CORE : (aliasCluster.get(key(from)) ?? MAP_CORE);
    if (source === target) continue;
    const id = `${source}\u0000${target}`;
    const arrow = arrows.get(id);
    if (arrow) {
      arrow.count += 1;
      arrow.latestAt = Math.max(arrow.latestAt, at);
    } else arrows.set(id, { from: source, to: target, count: 1, latestAt: at });
  }
  const ordered = [...arrows.values()].sort((a, b) => b.count - a.count || b.latestAt - a.latestAt || (a.from + a.to < b.from + b.to ? -1 : 1));
  return { clusters: [...clusters.values()], arrows: ordered };
}

// Thicker for more hand-overs, within 1.5 to 7 px.
export const arrowWidth = (count: number): number => Math.min(7, 1.5 + Math.log2(Math.max(1, count)) * 1.6);

export interface Point {
  x: number;
  y: number;
}

// Cluster centres on an ellipse around the core, the first at the top,
// clockwise; one cluster sits above the core.
export function clusterCentres(count: number, width: number, height: number): Point[] {
  const cx = width / 2;
  const cy = height / 2;
  const rx = width * 0.36;
  const ry = height * 0.34;
  return Array.from({ length: count }, (_, i) => {
    const angle = -Math.PI / 2 + (2 * Math.PI * i) / Math.max(1, count);
    return { x: cx + rx * Math.cos(angle), y: cy + ry * Math.sin(angle) };
  });
}

export const MAP_DOT_R = 11;
const RING_GAP = 25;

// Where the dots of a cluster sit around its centre: a ring of 6, then of 12,
// and so on; the first one in the middle. Returns the offsets and the
// cluster's radius.
export function dotOffsets(count: number): { offsets: Point[]; radius: number } {
  const offsets: Point[] = [];
  let ring = 0;
  while (offsets.length < count) {
    if (ring === 0) {
      offsets.push({ x: 0, y: 0 });
      ring = 1;
      continue;
    }
    const slots = 6 * ring;
    const here = Math.min(slots, count - offsets.length);
    for (let i = 0; i < here; i += 1) {
      const angle = -Math.PI / 2 + (2 * Math.PI * i) / slots;
      offsets.push({ x: ring * RING_GAP * Math.cos(angle), y: ring * RING_GAP * Math.sin(angle) });
    }
    ring += 1;
  }
  const rings = count <= 1 ? 0 : ring - 1;
  return { offsets, radius: rings * RING_GAP + MAP_DOT_R + 14 };
}

// A point on an arrow's gentle curve from a to b (t from 0 to 1), bent to the
// right of its direction so that two opposite arrows do not overlap.
export function curvePoint(a: Point, b: Point, t: number, bend = 0.18): Point {
  const mx = (a.x + b.x) / 2;
  const my = (a.y + b.y) / 2;
  const cx = mx - (b.y - a.y) * bend;
  const cy = my + (b.x - a.x) * bend;
  const u = 1 - t;
  return { x: u * u * a.x + 2 * u * t * cx + t * t * b.x, y: u * u * a.y + 2 * u * t * cy + t * t * b.y };
}

export function curveControl(a: Point, b: Point, bend = 0.18): Point {
  const mx = (a.x + b.x) / 2;
  const my = (a.y + b.y) / 2;
  return { x: mx - (b.y - a.y) * bend, y: my + (b.x - a.x) * bend };
}

// A and b moved towards each other by their radii, so an arrow starts and
// ends at the edge of its clusters.
export function trimmed(a: Point, b: Point, ra: number, rb: number): [Point, Point] {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const d = Math.hypot(dx, dy) || 1;
  return [
    { x: a.x + (dx / d) * ra, y: a.y + (dy / d) * ra },
    { x: b.x - (dx / d) * rb, y: b.y - (dy / d) * rb },
  ];
}
