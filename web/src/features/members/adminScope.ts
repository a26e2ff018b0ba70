// An administrator limited to one department carries one "manage_nodes"
// grant on it. Saving the scope replaces only those entries; every other
// capability of the user stays as it was, in its place.

export interface UserGrant {
  capability?: unknown;
  scope_kind?: unknown;
  scope_id?: unknown;
  level?: unknown;
  [field: string]: unknown;
}

export const scopeDepartment = (grants: readonly UserGrant[]): string | null => {
  const g = grants.find((x) => x.capability === "manage_nodes" && x.scope_kind === "department" && typeof x.scope_id === "string" && x.scope_id);
  return g ? (g.scope_id as string) : null;
};

// `departmentId` null: every department (the default admin).
export function withAdminScope(grants: readonly UserGrant[], departmentId: string | null): UserGrant[] {
  const scoped: UserGrant = { capability: "manage_nodes", scope_kind: "department", scope_id: departmentId, level: "edit" };
  const at = grants.findIndex((g) => g.capability === "manage_nodes");
  const others = grants.filter((g) => g.capability !== "manage_nodes");
  if (departmentId === null) return others;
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
