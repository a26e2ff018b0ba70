// What a department holds for its head: the agent nodes of it and of the
// departments below it (with what is wrong with each), and the tasks its
// people and their agents own.
import type { HubConfig } from "#/hub/config";
import { hubRead } from "#/hub/request";
import { hubPath } from "#/hub/path";
import { reqRead } from "#/hub/requirements/request";
import { readRequirementRows, type Task } from "#/hub/requirements/rows";

export const DEPARTMENT_TASKS_LIMIT = 500;

export interface DepartmentNode {
  nodeId: string;
  alias: string;
  displayName: string;
  departmentId: string | null;
  ownerUserId: string | null;
  status: string;
  degraded: Array<{ label: string; reason?: string }>;
}

const str = (v: unknown) => (typeof v === "string" ? v : "");
const isDoc = (v: unknown): v is Record<string, unknown> => !!v && typeof v === "object" && !Array.isArray(v);

// Rows without a node id are dropped; a degraded entry needs a label.
export function readDepartmentNodes(body: unknown): DepartmentNode[] {
  const rows = isDoc(body) && Array.isArray(body.nodes) ? body.nodes : [];
  const out: DepartmentNode[] = [];
  const seen = new Set<string>();
  for (const row of rows) {
    if (!isDoc(row)) continue;
    const nodeId = str(row.node_id);
    if (!nodeId || seen.has(nodeId)) continue;
    seen.add(nodeId);
    const alias = str(row.alias) || nodeId;
    const degraded = (Array.isArray(row.degraded) ? row.degraded : []).flatMap((d) =>
      isDoc(d) && str(d.label) ? [str(d.reason) ? { label: str(d.label), reason: str(d.reason) } : { label: str(d.label) }] : [],
    );
    out.push({
      nodeId,
      alias,
      displayName: str(row.display_name) || alias,
      departmentId: str(row.department_id) || null,
      ownerUserId: str(row.owner_user_id) || null,
      status: str(row.status),
      degraded,
    });
  }
  return out;
}

export async function fetchDepartmentNodes(cfg: HubConfig, networkId: string, departmentId: string): Promise<DepartmentNode[]> {
  return readDepartmentNodes(await hubRead(cfg, hubPath(["api", "networks", networkId, "departments", departmentId, "nodes"])));
}

export async function fetchDepartmentRequirements(cfg: HubConfig, networkId: string, departmentId: string, signal?: AbortSignal): Promise<Task[]> {
  const body = await reqRead({ ...cfg, networkId }, ["api", "requirements"], { department_id: departmentId, view: "summary", limit: DEPARTMENT_TASKS_LIMIT }, signal);
  return readRequirementRows(isDoc(body) ? body.requirements : undefined);
}
