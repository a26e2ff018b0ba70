// Projects of the task board as the interface holds them.
import type { HubConfig } from "../config";
import { RequirementsHubError } from "./errors";
import { replyError, reqRead, reqWrite } from "./request";

export const PROJECT_FALLBACK_COLOR = "#4b5563";

export interface Project {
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
  docUpdatedAt?: string | null;
  parentGoal?: string | null;
}

export function readProject(value: unknown): Project | null {
  if (!value || typeof value !== "object") return null;
  const o = value as Record<string, unknown>;
  if (typeof o.id !== "string" || !o.id || typeof o.name !== "string" || !o.name.trim()) return null;
  const can = o.viewer_can && typeof o.viewer_can === "object" ? (o.viewer_can as Record<string, unknown>) : null;
  const p: Project = {
    id: o.id,
    name: o.name,
    color: typeof o.color === "string" && /^#[0-9a-fA-F]{6}$/.test(o.color) ? o.color : PROJECT_FALLBACK_COLOR,
    sort: typeof o.sort === "number" && Number.isFinite(o.sort) ? o.sort : 0,
    archived: o.archived === true,
    canEdit: can?.edit !== false,
  };
  const parent = o.parent_id ?? o.parentId;
  if (parent !== undefined) p.parentId = typeof parent === "string" && parent ? parent : null;
  if ("goal" in o) p.goal = typeof o.goal === "string" && o.goal.trim() ? o.goal.trim() : null;
  if (typeof o.has_doc === "boolean") p.hasDoc = o.has_doc;
  if (typeof o.doc === "string") p.doc = o.doc;
  if ("doc_updated_at" in o) p.docUpdatedAt = typeof o.doc_updated_at === "string" ? o.doc_updated_at : null;
  if ("parent_goal" in o) p.parentGoal = typeof o.parent_goal === "string" ? o.parent_goal : null;
  return p;
}

const readProjects = (body: unknown): Project[] => {
  const rows = (body as { projects?: unknown } | null)?.projects;
  return Array.isArray(rows) ? rows.map(readProject).filter((p): p is Project => p !== null) : [];
};

// null when the Hub has no projects.
export async function listProjects(cfg: HubConfig): Promise<Project[] | null> {
  try {
    return readProjects(await reqRead(cfg, ["api", "requirements", "projects"]));
  } catch (e) {
    if (e instanceof RequirementsHubError && e.status === 404) return null;
    throw e;
  }
}

export async function getProject(cfg: HubConfig, id: string): Promise<Project> {
  const project = readProject((await reqRead(cfg, ["api", "requirements", "projects", id]) as { project?: unknown } | null)?.project);
  if (!project) throw new RequirementsHubError("项目没有保存，请重试", 502);
  return project;
}

function projectFailure(status: number, body: unknown): RequirementsHubError {
  const code = replyError(body);
  if (code === "project_name_taken") return new RequirementsHubError("已经有同名的项目", status, code);
  if (code === "invalid_project_name") return new RequirementsHubError("项目名 1–40 个字", status, code);
  if (status === 403) return new RequirementsHubError("你没有管理项目的权限", 403);
  if (status === 404) return new RequirementsHubError("这个 Hub 还没有项目，升级 Hub 后再试", 404);
  return new RequirementsHubError("项目没有保存，请重试", status);
}

async function projectWrite(cfg: HubConfig, method: "POST" | "PATCH", segments: string[], body: unknown, wanted: number): Promise<Project> {
  const reply = await reqWrite(cfg, method, segments, body);
  if (reply.status !== wanted) throw projectFailure(reply.status, reply.body);
  const project = readProject((reply.body as { project?: unknown } | null)?.project);
  if (!project) throw new RequirementsHubError("项目没有保存，请重试", 502);
  return project;
}

export function createProject(cfg: HubConfig, fields: Record<string, unknown> & { parentId?: string | null }): Promise<Project> {
  const { parentId, ...rest } = fields;
  const body: Record<string, unknown> = { ...rest, network_id: cfg.networkId };
  if (parentId) body.parent_id = parentId;
  return projectWrite(cfg, "POST", ["api", "requirements", "projects"], body, 201);
}

export function updateProject(cfg: HubConfig, id: string, fields: Record<string, unknown> & { parentId?: string | null }): Promise<Project> {
  const { parentId, ...rest } = fields;
  const body: Record<string, unknown> = { ...rest };
  if (parentId !== undefined) body.parent_id = parentId;
  return projectWrite(cfg, "PATCH", ["api", "requirements", "projects", id], body, 200);
}
