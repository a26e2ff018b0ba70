// The grant target picker: which targets a search and the filters leave
// visible, picking all of them at once, how many picked ones the filters
// hide, and which targets a key's grants reach (shown before the key is
// deleted or its delivery changed).
import { registerTranslations, t } from "#/i18n/translate";
import { grantInForce, type GrantTarget, type SecretGrant } from "./batch";

registerTranslations({
  "secrets.targets.machine": ["{label}（整台机器）", "{label} (whole machine)"],
});

export interface TargetFilter {
  query?: string;
  kind?: "all" | "node" | "daemon";
  departmentId?: string;
  // Only the targets too old for Hub grants.
  legacyOnly?: boolean;
}

const fold = (s: string) => s.normalize("NFKC").toLowerCase();

export function filterVaultTargets<T extends GrantTarget>(targets: readonly T[], filter: TargetFilter = {}): T[] {
  const words = fold(filter.query ?? "").split(/\s+/).filter((w) => w !== "");
  return targets.filter((x) => {
    if (filter.kind && filter.kind !== "all" && x.kind !== filter.kind) return false;
    if (filter.departmentId && x.departmentId !== filter.departmentId) return false;
    if (filter.legacyOnly && x.grantsCapable !== false) return false;
    const haystack = fold([x.alias, x.nodeId, x.daemonAlias, x.server].filter(Boolean).join(" "));
    return words.every((w) => haystack.includes(w));
  });
}

// Picks (or drops) every visible target, leaving the hidden picks alone.
export function selectVisibleTargets(selected: ReadonlySet<string>, visible: readonly GrantTarget[], on = true): Set<string> {
  const next = new Set(selected);
  for (const x of visible) {
    if (on) next.add(x.id);
    else next.delete(x.id);
  }
  return next;
}

// Picked targets the current filters hide: the screen says they still count.
export function countOffFilterSelectedTargets(selected: ReadonlySet<string>, visible: readonly GrantTarget[]): number {
  const shown = new Set(visible.map((x) => x.id));
  let hidden = 0;
  for (const id of selected) if (!shown.has(id)) hidden += 1;
  return hidden;
}

export interface AffectedGrantTargets {
  nodes: number;
  machines: number;
  // Nodes that hold the key only through their machine's grant.
  inheritedNodes: number;
  labels: string[];
}

// Where a key's grants in force reach: the nodes and machines granted, and
// the nodes of granted machines that would lose it with them.
export function summarizeAffectedGrantTargets(
  key: string,
  grants: readonly SecretGrant[],
  targets: readonly GrantTarget[],
  nowMs: number,
): AffectedGrantTargets {
  const live = grants.filter((g) => g.vault_key === key && grantInForce(g, nowMs));
  const byId = new Map(targets.map((x) => [`${x.kind}:${x.nodeId}`, x]));
  const granted = new Set(live.map((g) => `${g.target_type}:${g.target_id}`));
  const machines = new Set(live.filter((g) => g.target_type === "daemon").map((g) => g.target_id));
  const labels = [...granted].sort().map((id) => {
    const x = byId.get(id);
    const label = x?.alias || id.slice(id.indexOf(":") + 1);
    return id.startsWith("daemon:") ? t("secrets.targets.machine", { label }) : label;
  });
  const inheritedNodes = targets.filter((x) => x.kind === "node" && x.daemonId !== undefined && machines.has(x.daemonId) && !granted.has(`node:${x.nodeId}`)).length;
  return { nodes: granted.size - machines.size, machines: machines.size, inheritedNodes, labels };
}
