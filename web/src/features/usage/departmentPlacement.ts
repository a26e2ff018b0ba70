// The department each node's usage counts under. The organisation's own
// placement (over the remembered snapshot, stale agents included) decides,
// so that this screen and the Org tab agree; without a snapshot, the node
// row's department when that department is in the tree.
import type { OrgSnapshot } from "#/hub/org/snapshot";
import { placeAgents } from "#/features/org/placement";
import type { Placement } from "./grouping";

export interface NodeDepartmentRow {
  node_id?: unknown;
  department_id?: unknown;
}

export function departmentPlacement(snapshot: OrgSnapshot | null, departmentIds: ReadonlySet<string>, nodes: readonly NodeDepartmentRow[], now: number): Placement {
  const out = new Map<string, string>();
  if (snapshot) {
    for (const agent of placeAgents(snapshot, { now, maxAgeDays: null })) {
      if (agent.departmentId === null) continue;
      for (const id of [agent.nodeId, ...agent.duplicateNodeIds]) out.set(id, agent.departmentId);
    }
    return out;
  }
  for (const node of nodes) {
    const id = typeof node.node_id === "string" ? node.node_id : "";
    const department = typeof node.department_id === "string" ? node.department_id : "";
    if (id && departmentIds.has(department)) out.set(id, department);
  }
  return out;
}
