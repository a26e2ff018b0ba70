// The vault list shown by group: the group names present, the rows under
// each name, and the keys a picked group stands for.
import { registerTranslations, t } from "#/i18n/translate";

registerTranslations({
  "secrets.group.ungrouped": ["未分组", "Ungrouped"],
});

export const ALL_GROUPS_FILTER = "__all__";
export const UNGROUPED_FILTER = "__ungrouped__";

export interface VaultRow {
  key: string;
  group_name?: string | null;
}

export interface SecretRowGroup<R extends VaultRow> {
  // The trimmed group name, or null for the ungrouped rows.
  name: string | null;
  label: string;
  rows: R[];
}

const groupOf = (row: VaultRow): string | null => {
  const name = typeof row.group_name === "string" ? row.group_name.trim() : "";
  return name === "" ? null : name;
};

const byKey = (a: VaultRow, b: VaultRow) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0);
const byName = (a: string, b: string) => a.localeCompare(b) || (a < b ? -1 : a > b ? 1 : 0);

// The distinct group names in use, in the reader's order.
export function extractSecretGroups(rows: readonly VaultRow[]): string[] {
  const names = new Set<string>();
  for (const row of rows) {
    const name = groupOf(row);
    if (name !== null) names.add(name);
  }
  return [...names].sort(byName);
}

// Rows under their group names, keys sorted within; the ungrouped last.
// A filter keeps one group (or the ungrouped ones); anything else shows all.
export function groupSecretRows<R extends VaultRow>(rows: readonly R[], filter: string = ALL_GROUPS_FILTER): SecretRowGroup<R>[] {
  const named = new Map<string, R[]>();
  const loose: R[] = [];
  for (const row of rows) {
    const name = groupOf(row);
    if (name === null) loose.push(row);
    else named.set(name, [...(named.get(name) ?? []), row]);
  }
  const groups: SecretRowGroup<R>[] = [...named.keys()].sort(byName).map((name) => ({ name, label: name, rows: (named.get(name) as R[]).sort(byKey) }));
  if (loose.length > 0) groups.push({ name: null, label: t("secrets.group.ungrouped"), rows: loose.sort(byKey) });
  if (filter === UNGROUPED_FILTER) return groups.filter((g) => g.name === null);
  if (filter !== ALL_GROUPS_FILTER && named.has(filter.trim())) return groups.filter((g) => g.name === filter.trim());
  return groups;
}

// The keys a group filter stands for, for picking a whole group at once.
export function expandGroupToKeys(rows: readonly VaultRow[], filter: string): string[] {
  const wanted = filter === UNGROUPED_FILTER ? null : filter.trim();
  const keys = rows.filter((row) => filter === ALL_GROUPS_FILTER || groupOf(row) === wanted).map((row) => row.key);
  return [...new Set(keys)].sort();
}
