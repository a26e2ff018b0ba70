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

export function studioMembers(nodes: readonly Doc[], sessions: readonly Doc[]): StudioMember[] {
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
      departmentId: str(node.department_id) || null,
      runtime: str(node.runtime),
      model: str(node.model),
      progressPct: PROGRESS[status],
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
  return out.sort((a, b) => ORDER[a.status] - ORDER[b.status] || collator.compare(a.displayName, b.displayName));
}

export interface StudioTask {
  id: string;
  code: string;
  title: string;
  column: string;
  priority: string;
  progressPct: number;
  progressMeasured: boolean;
  ownerLabel: string;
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
// the earlier data stays on screen.
export const STUDIO_PARTS = ["departments", "nodes", "status", "tasks", "flow"] as const;
export type StudioPart = (typeof STUDIO_PARTS)[number];

export interface StudioSnapshot {
  parts: Partial<Record<StudioPart, unknown>>;
  failed: boolean;
  stale: StudioPart[];
  generation: number;
}

export const EMPTY_SNAPSHOT: StudioSnapshot = { parts: {}, failed: false, stale: [], generation: 0 };

export function reduceStudioSnapshot(prev: StudioSnapshot, round: Record<StudioPart, PromiseSettledResult<unknown>>, generation: number): StudioSnapshot {
  // A round begun for another organisation or network is dropped.
  if (generation !== prev.generation) return prev;
  const parts = { ...prev.parts };
  const stale: StudioPart[] = [];
  for (const part of STUDIO_PARTS) {
    const r = round[part];
    if (r.status === "fulfilled") parts[part] = r.value;
    else stale.push(part);
  }
  return { parts, failed: stale.length === STUDIO_PARTS.length, stale, generation };
}
