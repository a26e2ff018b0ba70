// The Studio's shared rules: members from nodes and sessions, their status
// and fault, board tasks with progress, the head-up figures, the wall time of
// the external feed, the layout classes, and the reduction of one base
// snapshot round in which each read may fail on its own.
import type { Task } from "#/hub/requirements/rows";

export type MemberStatus = "working" | "online" | "idle" | "offline";

export interface StudioMember {
  nodeId: string;
  alias: string;
  displayName: string;
  status: MemberStatus;
  departmentId: string | null;
  runtime: string;
  model: string;
  progressPct: number;
  role: string;
  ownerUserId: string;
  avatarUrl: string;
  grade: string;
  gradeRank: number;
  statusDetail: string;
  faultReason: string | null;
}

type Doc = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

const WORKING = ["working", "busy", "running", "executing", "thinking", "starting"];
const ONLINE = ["online", "idle", "ready", "connected", "active"];
const OFFLINE = ["offline", "stopped", "error", "failed", "disconnected"];
const FAULT_WORDS = ["error", "failed", "crashed", "fault", "replaced", "disconnected"];

const hasWord = (text: string, words: readonly string[]) => words.some((w) => new RegExp(`\\b${w}\\b`).test(text));

// Whole words, working before online before offline: "reconnecting" is none.
export function memberStatusOf(lifecycle: string, statusText: string): MemberStatus {
  const text = `${lifecycle} ${statusText}`.toLowerCase();
  if (hasWord(text, WORKING)) return "working";
  if (hasWord(text, ONLINE)) return "online";
  if (hasWord(text, OFFLINE)) return "offline";
  return "idle";
}

export function faultOf(node: Doc, statusText: string): string | null {
  const degraded = Array.isArray(node.degraded) ? node.degraded : [];
  for (const d of degraded) {
    const reason = typeof d === "string" ? d : d && typeof d === "object" ? str((d as Doc).reason) || str((d as Doc).label) : "";
    if (reason) return reason;
  }
  const lower = statusText.toLowerCase();
  return FAULT_WORDS.some((w) => lower.includes(w)) ? statusText : null;
}

const PROGRESS: Record<MemberStatus, number> = { working: 75, online: 100, idle: 40, offline: 0 };
const ORDER: Record<MemberStatus, number> = { working: 0, online: 1, idle: 2, offline: 3 };
const collator = new Intl.Collator("zh");

const cut = (text: string, n: number) => Array.from(text).slice(0, n).join("");

// `ownerDepartment`: a user's department, for nodes placed in none of their
// own (they then sit with the person who owns them).
export function studioMembers(nodes: readonly Doc[], sessions: readonly Doc[], ownerDepartment: ReadonlyMap<string, string> = new Map()): StudioMember[] {
  const byAlias = new Map<string, Doc>();
  for (const s of sessions) if (str(s.alias)) byAlias.set(str(s.alias), s);
  const out: StudioMember[] = [];
  const seen = new Set<string>();
  const build = (nodeId: string, alias: string, node: Doc, session: Doc | undefined): StudioMember => {
    const statusText = str(session?.status);
    const fault = faultOf(node, statusText);
    const status = fault ? "offline" : memberStatusOf(str(node.lifecycle_state), statusText);
    const governance = node.governance && typeof node.governance === "object" ? (node.governance as Doc) : {};
    const grade = str(governance.grade) || str(node.grade);
    const rank = /^D([1-4])$/.exec(grade);
    return {
      nodeId,
      alias,
      displayName: str(node.name) || alias,
      status,
      departmentId: str(node.department_id) || ownerDepartment.get(str(node.owner_user_id)) || null,
      runtime: str(node.runtime),
      model: str(node.model),
      progressPct: PROGRESS[status],
      role: str(node.role) || str(governance.role),
      ownerUserId: str(node.owner_user_id),
      avatarUrl: str(node.avatar_url),
      grade,
      gradeRank: rank ? Number(rank[1]) : 0,
      statusDetail: cut(str(session?.current_task) || str(session?.status_detail), 32),
      faultReason: fault,
    };
  };
  for (const n of nodes) {
    const alias = str(n.alias);
    const id = str(n.node_id);
    if (!alias || !id || str(n.kind) === "daemon") continue;
    seen.add(alias);
    out.push(build(id, alias, n, byAlias.get(alias)));
  }
  for (const [alias, s] of byAlias) if (!seen.has(alias)) out.push(build(`sess:${alias}`, alias, {}, s));
  return out.sort(byStatus);
}

const byStatus = (a: StudioMember, b: StudioMember) => ORDER[a.status] - ORDER[b.status] || collator.compare(a.displayName, b.displayName);

// Higher grade first (D4 before D1, ungraded last), then the usual order.
export const membersByGrade = (members: readonly StudioMember[]): StudioMember[] => [...members].sort((a, b) => b.gradeRank - a.gradeRank || byStatus(a, b));

export interface StudioTask {
  id: string;
  code: string;
  title: string;
  column: string;
  priority: string;
  progressPct: number;
  progressMeasured: boolean;
  ownerLabel: string;
  ownerNodeId: string;
  groupName: string;
  evidence: string;
}

export function taskProgress(task: Pick<Task, "column" | "checklist" | "checklistCount">): { pct: number; measured: boolean } {
  if (task.column === "done") return { pct: 100, measured: true };
  const count = task.checklistCount ?? (task.checklist ? { total: task.checklist.length, done: task.checklist.filter((i) => i.done).length } : undefined);
  if (count && count.total > 0) return { pct: Math.round((count.done / count.total) * 100), measured: true };
  return { pct: task.column === "doing" ? 55 : 10, measured: false };
}

export function studioTasks(rows: readonly Task[]): StudioTask[] {
  return rows
    .filter((r) => !r.archived && (r.column as string) !== "abandoned")
    .map((r) => {
      const p = taskProgress(r);
      const count = r.checklistCount ?? (r.checklist ? { total: r.checklist.length, done: r.checklist.filter((i) => i.done).length } : undefined);
      return {
        id: r.id,
        code: typeof r.seq === "number" ? `#${r.seq}` : "",
        title: r.name,
        column: r.column,
        priority: r.priority || "normal",
        progressPct: p.pct,
        progressMeasured: p.measured,
        ownerLabel: r.assignee || "",
        // The agent owner decides whose task it is; the owner field only
        // when it names a node itself.
        ownerNodeId: r.agentOwner?.kind === "node" ? r.agentOwner.id : r.owner?.kind === "node" ? r.owner.id : "",
        groupName: "",
        evidence: count && count.total > 0 ? `${count.done}/${count.total}` : "",
      };
    });
}

export interface StudioMetrics {
  total: number;
  working: number;
  online: number;
  active: number;
  done: number;
  progress: number;
}

export function studioMetrics(members: readonly StudioMember[], tasks: readonly StudioTask[], external: number | null = null): StudioMetrics {
  const working = members.filter((m) => m.status === "working").length;
  const online = working + members.filter((m) => m.status === "online").length;
  const done = tasks.filter((t) => t.column === "done").length;
  const mean = (xs: number[]) => (xs.length ? Math.round(xs.reduce((a, b) => a + b, 0) / xs.length) : 0);
  const progress = external !== null && Number.isFinite(external) ? Math.min(100, Math.max(0, external)) : tasks.length ? mean(tasks.map((t) => t.progressPct)) : mean(members.map((m) => m.progressPct));
  return { total: members.length, working, online, active: tasks.length - done, done, progress };
}

// The external feed writes wall times of UTC+08:00 without a zone. Never
// `new Date(text)`: engines read such a text as local time.
const WALL = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2})(?::(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?)?$/;

export function parseStudioWallTime(text: string): number | null {
  const m = WALL.exec(text.trim());
  if (m) {
    const ms = m[7] ? Number(m[7].slice(0, 3).padEnd(3, "0")) : 0;
    return Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]) - 8, Number(m[5] ?? 0), Number(m[6] ?? 0), ms);
  }
  const parsed = Date.parse(text);
  return Number.isNaN(parsed) ? null : parsed;
}

export interface StudioLayout {
  wide: boolean;
  sidePanel: number;
  boardRows: 1 | 2;
}

export function studioLayout(width: number, height: number): StudioLayout {
  const wide = width >= 912 && height >= 636;
  return { wide, sidePanel: width >= 1536 ? 448 : Math.max(308, Math.round(width * 0.29)), boardRows: height >= 744 ? 2 : 1 };
}

// One base read round: five reads, each may fail; a failed one keeps its
// last good value. Only a round in which all failed is a failure, and then
// the earlier data stays on screen. `generation` names the organisation and
// network a round was begun for: a change of either bumps it, and a round of
// an older generation is dropped. Within one generation a round that began
// before the one already applied is dropped too, so a slow older read never
// overwrites a newer one.
export const STUDIO_PARTS = ["departments", "nodes", "status", "tasks", "flow"] as const;
export type StudioPart = (typeof STUDIO_PARTS)[number];

export interface StudioSnapshot {
  parts: Partial<Record<StudioPart, unknown>>;
  failed: boolean;
  stale: StudioPart[];
  generation: number;
  round: number;
}

export const EMPTY_SNAPSHOT: StudioSnapshot = { parts: {}, failed: false, stale: [], generation: 0, round: -1 };

export function reduceStudioSnapshot(prev: StudioSnapshot, round: Record<StudioPart, PromiseSettledResult<unknown>>, generation: number, roundNo = prev.round + 1): StudioSnapshot {
  if (generation !== prev.generation || roundNo <= prev.round) return prev;
  const parts = { ...prev.parts };
  const stale: StudioPart[] = [];
  for (const part of STUDIO_PARTS) {
    const r = round[part];
    if (r.status === "fulfilled") parts[part] = r.value;
    else stale.push(part);
  }
  return { parts, failed: stale.length === STUDIO_PARTS.length, stale, generation, round: roundNo };
}

// A new organisation or network: rounds still in flight for the old one are
// dropped. The network-wide parts stay until the next round replaces them.
export function nextStudioGeneration(prev: StudioSnapshot): StudioSnapshot {
  return { ...prev, generation: prev.generation + 1, failed: false, stale: [] };
}

// The very first read failed entirely: one more try soon, then the normal
// period.
export const STUDIO_FIRST_RETRY_MS = 2500;

export const STUDIO_ALL_ORG_ID = "__all__";

export interface StudioDepartment {
  id: string;
  name: string;
  parentId: string | null;
  sort: number;
  memberCount: number;
}

export interface StudioOrgOption {
  id: string;
  name: string;
  depth: number;
  pathLabel: string;
  memberCount: number;
  childCount: number;
  adapter: boolean;
}

// "All" first, then the tree in order (sort, name, id); departments whose
// parent is not in the tree follow at depth 0.
export function studioOrgOptions(departments: readonly StudioDepartment[], allLabel: string, totalNodes: number, adapterFor: (name: string) => boolean): StudioOrgOption[] {
  const ids = new Set(departments.map((d) => d.id));
  const children = new Map<string | null, StudioDepartment[]>();
  for (const d of departments) {
    const parent = d.parentId && ids.has(d.parentId) && d.parentId !== d.id ? d.parentId : null;
    const list = children.get(parent) ?? [];
    list.push(d);
    children.set(parent, list);
  }
  const order = (a: StudioDepartment, b: StudioDepartment) => a.sort - b.sort || collator.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
  const out: StudioOrgOption[] = [{ id: STUDIO_ALL_ORG_ID, name: allLabel, depth: 0, pathLabel: allLabel, memberCount: totalNodes, childCount: 0, adapter: false }];
  const placed = new Set<string>();
  const walk = (parent: string | null, depth: number, path: string[]) => {
    for (const d of [...(children.get(parent) ?? [])].sort(order)) {
      if (placed.has(d.id)) continue;
      placed.add(d.id);
      const names = [...path, d.name];
      out.push({ id: d.id, name: d.name, depth, pathLabel: names.join(" / "), memberCount: d.memberCount, childCount: (children.get(d.id) ?? []).length, adapter: adapterFor(d.name) });
      walk(d.id, depth + 1, names);
    }
  };
  walk(null, 0, []);
  // A cycle leaves departments unplaced: they still get a row.
  for (const d of [...departments].sort(order)) if (!placed.has(d.id)) out.push({ id: d.id, name: d.name, depth: 0, pathLabel: d.name, memberCount: d.memberCount, childCount: 0, adapter: adapterFor(d.name) });
  return out;
}

export function searchOrgOptions(options: readonly StudioOrgOption[], text: string): StudioOrgOption[] {
  const q = text.trim().toLowerCase();
  if (!q) return [...options];
  return options.filter((o) => o.name.toLowerCase().includes(q) || o.pathLabel.toLowerCase().includes(q) || o.id.toLowerCase().includes(q));
}

export function departmentSubtree(departments: readonly StudioDepartment[], rootId: string): Set<string> {
  const out = new Set([rootId]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const d of departments)
      if (d.parentId && out.has(d.parentId) && !out.has(d.id)) {
        out.add(d.id);
        grew = true;
      }
  }
  return out;
}

// For a department: members placed in its subtree or named by its node list;
// tasks whose owner is one of them.
export function scopeToDepartment(members: readonly StudioMember[], tasks: readonly StudioTask[], subtree: ReadonlySet<string>, listed: ReadonlySet<string> = new Set()): { members: StudioMember[]; tasks: StudioTask[] } {
  const kept = members.filter((m) => (m.departmentId !== null && subtree.has(m.departmentId)) || listed.has(m.nodeId));
  const names = new Set(kept.flatMap((m) => [m.alias, m.nodeId, m.displayName]));
  return { members: kept, tasks: tasks.filter((t) => (t.ownerNodeId && names.has(t.ownerNodeId)) || (t.ownerLabel && names.has(t.ownerLabel))) };
}

export interface StudioStage {
  key: "online" | "doing" | "events" | "delivered";
  value: string;
  status: "done" | "active" | "pending";
}

// The progress strip without an external feed: four computed stages.
export function computedStages(members: readonly StudioMember[], tasks: readonly StudioTask[], eventCount: number): StudioStage[] {
  const m = studioMetrics(members, tasks);
  const doing = tasks.filter((t) => t.column === "doing").length;
  const allDone = tasks.length > 0 && m.done === tasks.length;
  return [
    { key: "online", value: `${m.online}/${m.total}`, status: m.online > 0 || tasks.length > 0 ? "done" : "pending" },
    { key: "doing", value: String(doing), status: m.done > 0 ? "done" : doing > 0 || m.working > 0 ? "active" : "pending" },
    { key: "events", value: String(eventCount), status: allDone ? "done" : eventCount > 0 ? "active" : "pending" },
    { key: "delivered", value: `${m.done}/${tasks.length}`, status: allDone ? "done" : m.done > 0 ? "active" : "pending" },
  ];
}

// Topology grid: up to 2 groups one column, up to 4 two, up to 9 three, else
// four; inside a group one column for one member, two up to 4, else three.
export const topologyColumns = (groups: number) => (groups <= 2 ? 1 : groups <= 4 ? 2 : groups <= 9 ? 3 : 4);
export const groupInnerColumns = (members: number) => (members <= 1 ? 1 : members <= 4 ? 2 : 3);

export interface StudioLink {
  from: string;
  to: string;
  at: number;
  kind: string;
}

// Consecutive identical hand-offs within five minutes read as one; at most
// three are previewed.
export function handoffPreview(links: readonly StudioLink[], windowMs = 300000, max = 3): (StudioLink & { count: number })[] {
  const out: (StudioLink & { count: number })[] = [];
  for (const l of [...links].sort((a, b) => b.at - a.at)) {
    const last = out.at(-1);
    if (last && last.from === l.from && last.to === l.to && last.kind === l.kind && Math.abs(last.at - l.at) <= windowMs) last.count += 1;
    else out.push({ ...l, count: 1 });
  }
  return out.slice(0, max);
}

const COMMANDER_WORDS = ["负责人", "总控", "指挥", "commander", "lead", "coord", "cmd-01"];

// The commander by name, else the most connected member.
export function commanderOf(members: readonly StudioMember[], links: readonly StudioLink[]): StudioMember | null {
  const named = members.find((m) => COMMANDER_WORDS.some((w) => `${m.displayName} ${m.alias}`.toLowerCase().includes(w)));
  if (named) return named;
  const degree = new Map<string, number>();
  for (const l of links) for (const id of [l.from, l.to]) degree.set(id, (degree.get(id) ?? 0) + 1);
  let best: StudioMember | null = null;
  for (const m of members) if ((degree.get(m.alias) ?? 0) > (best ? (degree.get(best.alias) ?? 0) : 0)) best = m;
  return best ?? members[0] ?? null;
}

export interface PanoramaCamera {
  pitch: number;
  zoom: number;
}
export const PANORAMA_DEFAULT_CAMERA: PanoramaCamera = { pitch: 0.35, zoom: 1 };
export const clampCamera = (cam: PanoramaCamera): PanoramaCamera => ({ pitch: Math.min(0.8, Math.max(-0.5, cam.pitch)), zoom: Math.min(3.2, Math.max(0.72, cam.zoom)) });

export interface PanoramaDisc {
  id: string;
  name: string;
  members: StudioMember[];
  primary: boolean;
  ring: number;
  x: number;
  y: number;
  z: number;
  radius: number;
}

const RING_HEIGHTS = [0, -0.18, -0.72, -1];
const RING_RADII = [0.42, 0.82, 1.1, 0];

// Departments with several members, largest first (the first three are the
// primary ring), then single-member ones, then the ungrouped.
export function panoramaDiscs(members: readonly StudioMember[], departments: readonly StudioDepartment[], ungroupedLabel: string): PanoramaDisc[] {
  const known = new Map(departments.map((d) => [d.id, d]));
  const groups = new Map<string, StudioMember[]>();
  const loose: StudioMember[] = [];
  for (const m of members) {
    if (m.departmentId && known.has(m.departmentId)) groups.set(m.departmentId, [...(groups.get(m.departmentId) ?? []), m]);
    else loose.push(m);
  }
  const entries = [...groups.entries()].map(([id, list]) => ({ id, name: known.get(id)!.name, list }));
  const multi = entries.filter((e) => e.list.length > 1).sort((a, b) => b.list.length - a.list.length || collator.compare(a.name, b.name));
  const single = entries.filter((e) => e.list.length === 1).sort((a, b) => collator.compare(a.name, b.name));
  const rings: { id: string; name: string; list: StudioMember[]; ring: number; primary: boolean }[] = [
    ...multi.map((e, i) => ({ ...e, ring: i < 3 ? 0 : 1, primary: i < 3 })),
    ...single.map((e) => ({ ...e, ring: 2, primary: false })),
  ];
  if (loose.length) rings.push({ id: "", name: ungroupedLabel, list: loose, ring: 3, primary: false });
  const out: PanoramaDisc[] = [];
  for (let ring = 0; ring < 4; ring++) {
    const on = rings.filter((r) => r.ring === ring);
    on.forEach((r, i) => {
      const angle = (i / on.length) * Math.PI * 2 - Math.PI / 2;
      const radius = RING_RADII[ring] * (on.length === 1 && ring === 0 ? 0 : 1);
      out.push({ id: r.id, name: r.name, members: r.list, primary: r.primary, ring, x: Math.cos(angle) * radius, y: RING_HEIGHTS[ring], z: Math.sin(angle) * radius, radius: Math.min(0.5, 0.18 + Math.sqrt(r.list.length) * 0.1) });
    });
  }
  return out;
}

export type BoardFilter = "all" | "p0" | "active" | "doing" | "done";
export const BOARD_FILTERS: readonly BoardFilter[] = ["all", "p0", "active", "doing", "done"];
export const BOARD_PAGE_SIZE = 10;

const BOARD_MATCH: Record<BoardFilter, (t: StudioTask) => boolean> = {
  all: () => true,
  p0: (t) => t.priority === "high",
  active: (t) => t.column !== "done",
  doing: (t) => t.column === "doing",
  done: (t) => t.column === "done",
};

export function boardCounts(tasks: readonly StudioTask[]): Record<BoardFilter, number> {
  return Object.fromEntries(BOARD_FILTERS.map((f) => [f, tasks.filter(BOARD_MATCH[f]).length])) as Record<BoardFilter, number>;
}

// The filter, then the text over code, number, title, owner, group and
// evidence; one page of ten.
export function boardPage(tasks: readonly StudioTask[], filter: BoardFilter, query: string, page: number): { rows: StudioTask[]; pages: number } {
  const q = query.trim().toLowerCase();
  const kept = tasks.filter(BOARD_MATCH[filter]).filter((t) => !q || [t.code, t.code.slice(1), t.title, t.ownerLabel, t.groupName, t.evidence].some((v) => v.toLowerCase().includes(q)));
  const pages = Math.max(1, Math.ceil(kept.length / BOARD_PAGE_SIZE));
  const at = Math.min(Math.max(0, page), pages - 1);
  return { rows: kept.slice(at * BOARD_PAGE_SIZE, (at + 1) * BOARD_PAGE_SIZE), pages };
}


export type LinkKind = "dispatch" | "ack" | "push" | "merge";

export function linkKindOf(text: string): LinkKind {
  const s = text.toLowerCase();
  if (/merge/.test(s)) return "merge";
  if (/push|branch/.test(s)) return "push";
  if (/ack|reply|receipt|回执/.test(s)) return "ack";
  return "dispatch";
}

export interface FlowLike {
  from_name: string;
  to_name: string;
  status: string;
  created_at: string;
  completed_at?: string;
}

// Links of the live flow: each hand-off from sender to receiver, and its
// reply drawn from the receiver back to the sender. Hub times are UTC.
export function flowLinks(events: readonly FlowLike[]): StudioLink[] {
  const at = (ts: string | undefined) => {
    const ms = ts ? Date.parse(/[zZ]|[+-]\d\d:?\d\d$/.test(ts) ? ts.replace(" ", "T") : `${ts.replace(" ", "T")}Z`) : NaN;
    return Number.isFinite(ms) ? ms : 0;
  };
  const out: StudioLink[] = [];
  for (const e of events) {
    if (!e.from_name || !e.to_name) continue;
    out.push({ from: e.from_name, to: e.to_name, at: at(e.created_at), kind: "dispatch" });
    if (e.status === "replied" || e.status === "completed") out.push({ from: e.to_name, to: e.from_name, at: at(e.completed_at ?? e.created_at), kind: "ack" });
  }
  return out;
}

export interface LinkSummary {
  from: string;
  to: string;
  counts: Partial<Record<LinkKind, number>>;
}

export function summariseLinks(links: readonly StudioLink[]): LinkSummary[] {
  const byPair = new Map<string, LinkSummary>();
  for (const l of links) {
    const key = `${l.from}\n${l.to}`;
    const entry = byPair.get(key) ?? { from: l.from, to: l.to, counts: {} };
    const kind = linkKindOf(l.kind);
    entry.counts[kind] = (entry.counts[kind] ?? 0) + 1;
    byPair.set(key, entry);
  }
  return [...byPair.values()];
}

// Large grouped teams read better as a map of teams than as one canvas.
export const showTeamMap = (wide: boolean, members: number, grouped: boolean, external: boolean) => wide && grouped && members >= 48 && !external;

// A big team without a feed opens on its recent collaboration.
export const opensOnRecent = (members: number, external: boolean) => members > 24 && !external;

// The top search: the first members whose name, alias, code or role holds
// the text.
export function searchMembers(members: readonly StudioMember[], text: string, max = 6): StudioMember[] {
  const q = text.trim().toLowerCase();
  if (!q) return [];
  return members.filter((m) => [m.displayName, m.alias, m.nodeId, m.role, m.runtime].some((v) => v.toLowerCase().includes(q))).slice(0, max);
}

// The panorama's window, which its pair card shares.
export const STUDIO_RECENT_WINDOW_MS = 15 * 60 * 1000;

// Hand-offs either way between two members within the recent window, newest
// first; an event without a time is not known to be recent.
export function pairEvents<E extends { from_name: string; to_name: string; created_at: string }>(events: readonly E[], a: Pick<StudioMember, "alias" | "displayName">, b: Pick<StudioMember, "alias" | "displayName">, now: number): E[] {
  const one = new Set([a.alias, a.displayName]);
  const two = new Set([b.alias, b.displayName]);
  return events
    .filter((e) => (one.has(e.from_name) && two.has(e.to_name)) || (two.has(e.from_name) && one.has(e.to_name)))
    .filter((e) => {
      const text = e.created_at.trim();
      if (!text) return false;
      const at = Date.parse(/[zZ]$|[+-]\d{2}:?\d{2}$/.test(text) ? text.replace(" ", "T") : text.replace(" ", "T") + "Z");
      return Number.isFinite(at) && now - at <= STUDIO_RECENT_WINDOW_MS && at - now <= 60000;
    });
}
