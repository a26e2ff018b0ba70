// Project names, colours and the project tree as the sidebar and the project
// manager use them. Only the fields these rules read are named, so any
// project record of the board fits.
import { localeOrder } from "#/hub/localeOrder";
import { ancestorsOf, childrenOf, rootsOf, subtree } from "#/hub/requirements/tree";

export interface ProjectLike {
  id: string;
  name: string;
  color: string;
  sort: number;
  archived: boolean;
  canEdit: boolean;
  parentId?: string | null;
  goal?: string | null;
  hasDoc?: boolean;
  doc?: string;
  parentGoal?: string | null;
}

export const PROJECT_COLORS = ["#2563eb", "#16a34a", "#d97706", "#dc2626", "#7c3aed", "#0891b2", "#db2777", "#4b5563"] as const;
export const PROJECT_FALLBACK_COLOR = "#4b5563";
export const PROJECT_NAME_MAX_CHARS = 40;
export const PROJECT_GOAL_MAX_CHARS = 200;
export const PROJECT_DOC_MAX_CHARS = 32000;
const DEPTH_CLAMP = 6;
const COLOR = /^#[0-9a-fA-F]{6}$/;

export const DEFAULT_PROJECT_DOC_TEMPLATE = [
  "## 1. 最终目标（North Star）",
  "- 这个项目要解决什么核心问题？",
  "",
  "## 2. 当前阶段大方向（P0 主线）",
  "- 主线 A：",
  "- 主线 B：",
  "",
  "## 3. 明确边界（先不做什么）",
  "- ",
  "",
  "## 4. 关键约定与入口",
  "- 仓库 / 文档 / 验收标准：",
].join("\n");

// The only colour a project row may put into a style.
export const projectColor = (value: unknown): string => (typeof value === "string" && COLOR.test(value) ? value : PROJECT_FALLBACK_COLOR);

export function nextProjectColor(current: string): string {
  const at = PROJECT_COLORS.indexOf(current.toLowerCase() as (typeof PROJECT_COLORS)[number]);
  return PROJECT_COLORS[at < 0 ? 0 : (at + 1) % PROJECT_COLORS.length];
}

export const collapseBlanks = (value: string): string => value.replace(/\s+/gu, " ").trim();

export type NameCheck = { ok: true; name: string } | { ok: false; error: string };

// A project name as it will be sent, or why not. `selfId` is the project
// being renamed, which may keep its own name.
export function checkProjectName(raw: string, projects: readonly ProjectLike[], selfId?: string): NameCheck {
  const name = collapseBlanks(raw);
  if (!name) return { ok: false, error: "projects.nameRequired" };
  if ([...name].length > PROJECT_NAME_MAX_CHARS) return { ok: false, error: "projects.nameTooLong" };
  const taken = projects.some((p) => !p.archived && p.id !== selfId && collapseBlanks(p.name) === name);
  return taken ? { ok: false, error: "projects.nameTaken" } : { ok: true, name };
}

// Line breaks and tabs become blanks; cut by code points.
export const normaliseGoal = (value: string): string =>
  [...value.replace(/[\r\n\t]+/g, " ").trim()].slice(0, PROJECT_GOAL_MAX_CHARS).join("");

const byOrder = (a: ProjectLike, b: ProjectLike) => a.sort - b.sort || localeOrder.compare(a.name, b.name);

export const activeProjects = (projects: readonly ProjectLike[]): ProjectLike[] => projects.filter((p) => !p.archived).sort(byOrder);
export const archivedProjects = (projects: readonly ProjectLike[]): ProjectLike[] => projects.filter((p) => p.archived).sort(byOrder);
export const pickableProjects = (projects: readonly ProjectLike[]): ProjectLike[] => activeProjects(projects).filter((p) => p.canEdit !== false);

export const supportsProjectDocs = (projects: readonly ProjectLike[] | null): boolean =>
  !!projects?.some((p) => p.goal !== undefined || p.hasDoc !== undefined || p.doc !== undefined);
export const supportsProjectTree = (projects: readonly ProjectLike[] | null): boolean => !!projects?.some((p) => p.parentId !== undefined);

// The tree of the given projects, built once per change of the list.
export interface ProjectTree {
  byId: ReadonlyMap<string, ProjectLike>;
  children: ReadonlyMap<string, readonly string[]>;
  roots: readonly string[];
}

export function projectTree(projects: readonly ProjectLike[]): ProjectTree {
  const ordered = [...projects].sort(byOrder);
  const byId = new Map(ordered.map((p) => [p.id, p]));
  const ids = [...byId.keys()];
  const parentOf = (id: string) => byId.get(id)?.parentId;
  const children = childrenOf(ids, parentOf);
  return { byId, children, roots: rootsOf(ids, parentOf, children) };
}

// The project and all its sub-projects.
export const projectDescendants = (tree: ProjectTree, id: string): Set<string> => subtree(tree.children, id);

export function projectDepth(tree: ProjectTree, id: string): number {
  return Math.min(DEPTH_CLAMP, ancestorsOf((p) => tree.byId.get(p)?.parentId, id, DEPTH_CLAMP).length);
}

// Parents a project may move under: active ones outside its own subtree.
export function parentOptions(projects: readonly ProjectLike[], selfId: string | null): ProjectLike[] {
  const banned = selfId === null ? new Set<string>() : projectDescendants(projectTree(projects), selfId);
  return activeProjects(projects).filter((p) => !banned.has(p.id));
}

// The project a new task takes from the board's filter: the filtered one
// when it is active and editable, else none.
export function draftProject(filterProject: string, projects: readonly ProjectLike[] | null): string | null {
  const p = projects?.find((x) => x.id === filterProject);
  return p && !p.archived && p.canEdit !== false ? p.id : null;
}
