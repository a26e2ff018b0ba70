// The product line × role matrix. Without a chosen line its rows are the
// root departments (each with everything below it) and the unassigned
// agents; a chosen line shows its first-level children and a "direct" row
// for agents placed on the line itself, and a line without children shows
// itself. Only roles that have agents become columns.
import { localeOrder } from "#/hub/localeOrder";
import type { PlacedAgent } from "./placement";
import { ROLES, roleOf, type Role } from "./roles";
import type { LiveOf } from "./showcase";
import { ancestry, subtree, type DepartmentTree } from "./tree";

export const CELL_AVATARS = 3;

export interface MatrixCell {
  agents: number;
  online: number;
  avatars: Array<{ nodeId: string; alias: string; live: boolean }>;
}

export interface MatrixRow {
  key: string;
  kind: "line" | "child" | "direct" | "unassigned";
  departmentId: string | null;
  name: string;
  cells: Partial<Record<Role, MatrixCell>>;
}

export interface Matrix {
  roles: Role[];
  rows: MatrixRow[];
  summary: { online: number; agents: number; lines: number };
}

export function agentRole(tree: DepartmentTree, agent: PlacedAgent): Role {
  const names = agent.departmentId ? ancestry(tree, agent.departmentId).map((id) => tree.byId.get(id)!.name).reverse() : [];
  return roleOf({ tags: agent.tags, description: agent.description, departmentsDeepestFirst: names, alias: agent.alias });
}

function row(key: string, kind: MatrixRow["kind"], departmentId: string | null, name: string, members: readonly PlacedAgent[], roles: ReadonlyMap<string, Role>, live: LiveOf): MatrixRow {
  const cells: Partial<Record<Role, MatrixCell>> = {};
  const sorted = [...members].map((a) => ({ a, live: live(a) })).sort((x, y) => Number(y.live) - Number(x.live) || localeOrder.compare(x.a.alias, y.a.alias));
  for (const { a, live: on } of sorted) {
    const role = roles.get(a.nodeId)!;
    const cell = (cells[role] ??= { agents: 0, online: 0, avatars: [] });
    cell.agents += 1;
    if (on) cell.online += 1;
    if (cell.avatars.length < CELL_AVATARS) cell.avatars.push({ nodeId: a.nodeId, alias: a.alias, live: on });
  }
  return { key, kind, departmentId, name, cells };
}

export function matrixOf(tree: DepartmentTree, agents: readonly PlacedAgent[], live: LiveOf, line: string | null, directName: string, unassignedName: string): Matrix {
  const roles = new Map(agents.map((a) => [a.nodeId, agentRole(tree, a)]));
  const within = (id: string) => {
    const ids = new Set(subtree(tree, id));
    return agents.filter((a) => a.departmentId !== null && ids.has(a.departmentId));
  };
  const rows: MatrixRow[] = [];
  let shown: PlacedAgent[];
  if (line !== null && tree.byId.has(line)) {
    const children = tree.childrenOf.get(line) ?? [];
    if (children.length === 0) {
      rows.push(row(line, "line", line, tree.byId.get(line)!.name, within(line), roles, live));
    } else {
      const direct = agents.filter((a) => a.departmentId === line);
      if (direct.length > 0) rows.push(row(`${line}:direct`, "direct", line, directName, direct, roles, live));
      for (const child of children) rows.push(row(child, "child", child, tree.byId.get(child)!.name, within(child), roles, live));
    }
    shown = within(line);
  } else {
    for (const root of tree.roots) rows.push(row(root, "line", root, tree.byId.get(root)!.name, within(root), roles, live));
    const unassigned = agents.filter((a) => a.departmentId === null);
    if (unassigned.length > 0) rows.push(row("unassigned", "unassigned", null, unassignedName, unassigned, roles, live));
    shown = [...agents];
  }
  const used = new Set(shown.map((a) => roles.get(a.nodeId)!));
  return {
    roles: ROLES.filter((r) => used.has(r)),
    rows,
    summary: { online: shown.filter(live).length, agents: shown.length, lines: tree.roots.length },
  };
}
