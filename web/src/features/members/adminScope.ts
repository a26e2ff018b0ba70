// An administrator limited to one department carries one "manage_nodes"
// grant on it. Saving the scope replaces only those entries; every other
// capability of the user stays as it was, in its place.

export interface UserGrant {
  capability?: unknown;
  scope_kind?: unknown;
  scope_id?: unknown;
  level?: unknown;
}

export interface ScopeGrant {
  capability: "manage_nodes";
  scope_kind: "department";
  scope_id: string;
  level: "edit";
}

export const scopeDepartment = (grants: readonly UserGrant[]): string | null => {
  const g = grants.find((x) => x.capability === "manage_nodes" && x.scope_kind === "department" && typeof x.scope_id === "string" && x.scope_id);
  return g ? (g.scope_id as string) : null;
};

// `departmentId` null: every department (the default admin).
export function withAdminScope<G extends UserGrant>(grants: readonly G[], departmentId: string | null): (G | ScopeGrant)[] {
  const at = grants.findIndex((g) => g.capability === "manage_nodes");
  const others: (G | ScopeGrant)[] = grants.filter((g) => g.capability !== "manage_nodes");
  if (departmentId === null) return others;
  const scoped: ScopeGrant = { capability: "manage_nodes", scope_kind: "department", scope_id: departmentId, level: "edit" };
  const out = [...others];
  out.splice(at < 0 ? out.length : Math.min(at, out.length), 0, scoped);
  return out;
}

// The Hub's refusals of a scope save, as the texts' keys; an unknown code
// is shown as it came.
const SCOPE_ERRORS: Record<string, string> = {
  permission_denied: "users.scope.err.permission",
  department_not_found: "users.scope.err.department",
  invalid_scope: "users.scope.err.kind",
  invalid_scope_kind: "users.scope.err.kind",
  scope_id_required: "users.scope.err.scopeId",
  invalid_grants: "users.scope.err.grants",
  user_not_found: "users.scope.err.user",
  network_id_required: "users.scope.err.network",
  unsupported: "users.scope.err.unsupported",
};

export function scopeErrorText(code: string | undefined, t: (key: string) => string): string {
  if (code && SCOPE_ERRORS[code]) return t(SCOPE_ERRORS[code]);
  return code || t("users.scope.err.failed");
}

export interface ScopeDepartment {
  id: string;
  name: string;
  parentId: string | null;
}

// The departments a granter may limit an administrator to: every one for the
// network's managers, otherwise those it leads and what lies below them. A
// cycle in the Hub's parents ends the walk up.
export function scopeChoices(departments: readonly ScopeDepartment[], granterManages: boolean, managedIds: readonly string[]): ScopeDepartment[] {
  if (granterManages) return [...departments];
  const byId = new Map(departments.map((d) => [d.id, d]));
  const led = new Set(managedIds);
  const under = (d: ScopeDepartment) => {
    const seen = new Set<string>();
    for (let at: ScopeDepartment | undefined = d; at && !seen.has(at.id); at = at.parentId ? byId.get(at.parentId) : undefined) {
      if (led.has(at.id)) return true;
      seen.add(at.id);
    }
    return false;
  };
  return departments.filter(under);
}
