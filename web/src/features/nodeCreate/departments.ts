// The department a new node is created in: which departments this person may
// put it in, in the order of the tree, and the one chosen for them when
// there is an obvious one. Offered only by a Hub that places new nodes.
import type { AuthMe } from "#/hub/account/authMe";
import type { OrgTree } from "#/hub/org/departments";
import { buildTree, flatten } from "#/features/org/tree";
import { t } from "#/i18n/translate";
import "./texts";

export const CREATE_NODE_DEPARTMENT_CAPABILITY = "create_node_department";

export interface DeptScope {
  // Every department of the network.
  all: boolean;
  // Without `all`: the departments the membership manages, the person's own
  // and those they lead.
  ids: ReadonlySet<string>;
  // The person's own and led departments, which decide the default.
  ownAndLed: ReadonlySet<string>;
}

export interface DepartmentChoice {
  id: string;
  name: string;
  depth: number;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

function userIdOf(me: AuthMe): string {
  return text(me.user?.user_id) || text((me as { user_id?: unknown }).user_id);
}

export function deptScopeFor(me: AuthMe | null | undefined, networkId: string, tree: OrgTree): DeptScope {
  const userId = me ? userIdOf(me) : "";
  const own = userId ? tree.members.filter((m) => m.userId === userId).map((m) => m.departmentId) : [];
  const led = userId ? tree.departments.filter((d) => d.leaderUserId === userId).map((d) => d.id) : [];
  const ownAndLed = new Set([...own, ...led]);
  const row = (me?.networks ?? []).find((n) => n?.network_id === networkId) as { member_role?: unknown; managed_department_ids?: unknown } | undefined;
  const role = text(row?.member_role);
  if (me?.user?.role === "admin" || role === "owner" || role === "admin") return { all: true, ids: new Set(), ownAndLed };
  const managed = Array.isArray(row?.managed_department_ids) ? row.managed_department_ids.filter((id): id is string => typeof id === "string" && id !== "") : [];
  return { all: false, ids: new Set([...managed, ...ownAndLed]), ownAndLed };
}

export function departmentChoices(tree: OrgTree, scope: DeptScope): DepartmentChoice[] {
  const built = buildTree(tree.departments);
  return flatten(built)
    .filter((row) => scope.all || scope.ids.has(row.id))
    .map((row) => ({ id: row.id, name: built.byId.get(row.id)!.name, depth: row.level }));
}

export function defaultDepartment(choices: readonly DepartmentChoice[], scope: DeptScope): string | null {
  if (choices.length === 1) return choices[0]!.id;
  const mine = choices.filter((c) => scope.ownAndLed.has(c.id));
  return mine.length === 1 ? mine[0]!.id : null;
}

export function departmentLabel(choice: Pick<DepartmentChoice, "name"> | null | undefined): string {
  return choice?.name || t("quickCreate.department.none");
}
