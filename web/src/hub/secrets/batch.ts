// Batch grants of vault keys to targets: which grants are in force, the
// preview of a batch against them, the requests it is cut into, the summary
// of its results, and the reconciliation of cells whose answer was lost.
import { registerTranslations, t } from "#/i18n/translate";

registerTranslations({
  "secrets.ttl.forever": ["永久", "Forever"],
  "secrets.ttl.days": ["{n} 天", "{n} days"],
  "secrets.ttl.hours": ["{n} 小时", "{n} hours"],
  "secrets.ttl.minutes": ["{n} 分钟", "{n} minutes"],
  "secrets.batch.new": ["新增 {n} 项", "{n} new"],
  "secrets.batch.unchanged": ["已有 {n} 项不变（有效期和存储方式不改）", "{n} already granted (expiry and storage unchanged)"],
  "secrets.batch.conflicts": ["冲突 {n} 项跳过", "{n} conflicts skipped"],
  "secrets.batch.nothing": ["暂无需变更的授权项", "No grants need to change"],
  "secrets.batch.childOverrides": ["；有 {n} 台节点已有自己的设置，不受影响", "; {n} nodes have their own setting and are not affected"],
  "secrets.batch.joiner": ["，", ", "],
  "secrets.batch.pickFirst": ["请先选择密钥和目标", "Choose keys and targets first"],
  "secrets.batch.allUnchanged": ["这些密钥都已授权，不用再授", "These keys are all granted already"],
  "secrets.batch.allConflicts": ["所选目标均有同名冲突，无需再授", "Every chosen target has a conflicting name"],
  "secrets.batch.noneToGrant": ["这些密钥都已授权或冲突，不用再授", "These keys are all granted or in conflict"],
  "secrets.batch.limit": [
    "单次批量授权最多支持 {max} 项（当前已选 {keys} × {targets} = {cells} 项），请适当减少选择后再试",
    "One batch grant allows at most {max} cells (now {keys} × {targets} = {cells}); choose fewer and try again",
  ],
  "secrets.batch.conflictName": ["这个名字已经给了 {key}，换个名字或先取消它", "This name is already given to {key}; choose another or revoke it first"],
  "secrets.batch.uncertain": ["还不确定（服务端可能仍在写入，请 25 秒后再点「重新核对」）", "Not certain yet (the Hub may still be writing; check again in 25 seconds)"],
});

export const MAX_BATCH_KEYS = 50;
export const MAX_BATCH_TARGETS = 100;
export const MAX_BATCH_CELLS = 200;
export const MAX_TOTAL_BATCH_CELLS = 2000;
export const RECONCILE_SETTLE_WINDOW_MS = 25000;

export interface SecretGrant {
  grant_id: string;
  vault_key: string;
  target_type: "node" | "daemon";
  target_id: string;
  target_env_name: string;
  status: string;
  expires_at: string | number | null;
  node_grants_capable?: boolean;
  usage_scope?: string;
  sync_state?: string;
  target_alias?: string;
  // A machine's grant: the delivery to each node under it.
  children?: Array<{ node_id?: unknown; sync_state?: unknown }>;
}

export interface GrantTarget {
  id: string;
  kind: "node" | "daemon";
  nodeId: string;
  alias?: string;
  daemonId?: string;
  departmentId?: string;
  server?: string;
  daemonAlias?: string;
  grantsCapable?: boolean;
}

export function grantInForce(grant: SecretGrant, nowMs: number): boolean {
  if (grant.status !== "active") return false;
  if (grant.expires_at === null || grant.expires_at === undefined || grant.expires_at === "") return true;
  const at = typeof grant.expires_at === "number" ? grant.expires_at : Date.parse(grant.expires_at);
  return Number.isFinite(at) && at > nowMs;
}

export const grantIndexKey = (type: string, id: string, envName: string) => `${type}:${id}:${envName}`;

export function indexGrantsInForce(grants: readonly SecretGrant[], nowMs: number): Map<string, SecretGrant> {
  const index = new Map<string, SecretGrant>();
  for (const g of grants) if (grantInForce(g, nowMs)) index.set(grantIndexKey(g.target_type, g.target_id, g.target_env_name), g);
  return index;
}

export function formatTtlLabel(seconds: number | null | undefined): string {
  if (!seconds || !Number.isFinite(seconds) || seconds <= 0) return t("secrets.ttl.forever");
  if (seconds % 86400 === 0) return t("secrets.ttl.days", { n: seconds / 86400 });
  if (seconds % 3600 === 0) return t("secrets.ttl.hours", { n: seconds / 3600 });
  return t("secrets.ttl.minutes", { n: Math.max(1, Math.round(seconds / 60)) });
}

export type PreviewCell =
  | { key: string; target: GrantTarget; kind: "create" }
  | { key: string; target: GrantTarget; kind: "unchanged"; inherited?: true }
  | { key: string; target: GrantTarget; kind: "conflict"; conflictKey: string; fromHost?: true };

export interface BatchPreview {
  cells: PreviewCell[];
  childOverrides: GrantTarget[];
}

// How each key × target would land against the grants in force: already so
// (directly or through the node's machine), in conflict with another key
// under the same name, or to create.
export function previewBatchSecretGrants(
  keys: readonly string[],
  targets: readonly GrantTarget[],
  allTargets: readonly GrantTarget[],
  grants: readonly SecretGrant[],
  options: { now: number; targetEnvName?: string },
): BatchPreview {
  const index = indexGrantsInForce(grants, options.now);
  const custom = keys.length === 1 && options.targetEnvName && options.targetEnvName !== keys[0] ? options.targetEnvName : undefined;
  const cells: PreviewCell[] = [];
  for (const key of keys) {
    const name = custom ?? key;
    for (const target of targets) {
      const own = index.get(grantIndexKey(target.kind, target.nodeId, name));
      if (own) {
        cells.push(own.vault_key === key ? { key, target, kind: "unchanged" } : { key, target, kind: "conflict", conflictKey: own.vault_key });
        continue;
      }
      const host = target.kind === "node" && target.daemonId ? index.get(grantIndexKey("daemon", target.daemonId, name)) : undefined;
      if (host) {
        cells.push(host.vault_key === key ? { key, target, kind: "unchanged", inherited: true } : { key, target, kind: "conflict", conflictKey: host.vault_key, fromHost: true });
        continue;
      }
      cells.push({ key, target, kind: "create" });
    }
  }
  const machines = new Set(targets.filter((x) => x.kind === "daemon").map((x) => x.nodeId));
  const names = keys.map((k) => custom ?? k);
  const childOverrides = allTargets.filter(
    (x) => x.kind === "node" && x.daemonId !== undefined && machines.has(x.daemonId) && names.some((n) => index.has(grantIndexKey("node", x.nodeId, n))),
  );
  return { cells, childOverrides };
}

export function formatBatchConfirmSummary(preview: BatchPreview): string {
  const count = (kind: PreviewCell["kind"]) => preview.cells.filter((c) => c.kind === kind).length;
  const parts: string[] = [];
  if (count("create") > 0) parts.push(t("secrets.batch.new", { n: count("create") }));
  if (count("unchanged") > 0) parts.push(t("secrets.batch.unchanged", { n: count("unchanged") }));
  if (count("conflict") > 0) parts.push(t("secrets.batch.conflicts", { n: count("conflict") }));
  const head = parts.length > 0 ? parts.join(t("secrets.batch.joiner")) : t("secrets.batch.nothing");
  return preview.childOverrides.length > 0 ? head + t("secrets.batch.childOverrides", { n: preview.childOverrides.length }) : head;
}

export function formatBatchDisabledSubmitLabel(preview: BatchPreview | null): string {
  if (!preview || preview.cells.length === 0) return t("secrets.batch.pickFirst");
  if (preview.cells.every((c) => c.kind === "unchanged")) return t("secrets.batch.allUnchanged");
  if (preview.cells.every((c) => c.kind === "conflict")) return t("secrets.batch.allConflicts");
  return t("secrets.batch.noneToGrant");
}

export function batchLimitErrorText(keys: number, targets: number): string | null {
  const cells = keys * targets;
  return cells > MAX_TOTAL_BATCH_CELLS ? t("secrets.batch.limit", { max: MAX_TOTAL_BATCH_CELLS, keys, targets, cells }) : null;
}

export interface BatchCellGroup {
  keys: string[];
  targets: Array<{ target_type: "node" | "daemon"; target_id: string }>;
}

export interface BatchChunk {
  vault_keys: string[];
  targets: Array<{ target_type: "node" | "daemon"; target_id: string }>;
}

// Keys in slices of 50; each slice's targets in slices small enough that a
// request holds at most 100 targets and 200 cells.
export function chunkBatchCellGroups(groups: readonly BatchCellGroup[]): BatchChunk[] {
  const chunks: BatchChunk[] = [];
  for (const group of groups) {
    const keys = [...new Set(group.keys.map((k) => k.trim()).filter((k) => k !== ""))];
    const seen = new Set<string>();
    const targets = group.targets.filter((x) => {
      const id = `${x.target_type}:${x.target_id}`;
      if (seen.has(id)) return false;
      seen.add(id);
      return true;
    });
    for (let k = 0; k < keys.length; k += MAX_BATCH_KEYS) {
      const slice = keys.slice(k, k + MAX_BATCH_KEYS);
      const width = Math.min(MAX_BATCH_TARGETS, Math.max(1, Math.floor(MAX_BATCH_CELLS / slice.length)));
      for (let i = 0; i < targets.length; i += width) chunks.push({ vault_keys: slice, targets: targets.slice(i, i + width) });
    }
  }
  return chunks;
}

export type Reconciled = "created" | "unchanged" | "applied" | "conflict" | "uncertain" | "not_applied";

export interface BatchCellResult {
  vault_key: string;
  target_type: "node" | "daemon";
  target_id: string;
  ok: boolean;
  created?: boolean;
  unchanged?: boolean;
  inherited?: boolean;
  legacy?: boolean;
  grant_id?: string;
  error?: string;
  message?: string;
  conflict_vault_key?: string;
  conflict_source?: "node" | "daemon";
  reconciled?: Reconciled;
  reconcileLegacyUnknown?: boolean;
  reconcileReadyAt?: number;
}

export interface BatchSummary {
  total: number;
  created: number;
  unchanged: number;
  conflicts: number;
  failed: number;
  not_attempted: number;
  applied?: number;
}

export function summarizeBatchResults(results: readonly BatchCellResult[]): BatchSummary {
  const s: BatchSummary = { total: results.length, created: 0, unchanged: 0, conflicts: 0, failed: 0, not_attempted: 0 };
  let applied = 0;
  for (const r of results) {
    if (r.ok) {
      if (r.created) s.created += 1;
      else if (r.reconciled === "applied") applied += 1;
      else s.unchanged += 1;
    } else if (r.error === "target_env_conflict" || r.reconciled === "conflict") s.conflicts += 1;
    else if (r.error === "not_attempted") s.not_attempted += 1;
    else s.failed += 1;
  }
  if (applied > 0) s.applied = applied;
  return s;
}

export interface ReconcileOptions {
  preSubmitGrants?: readonly SecretGrant[];
  targetEnvName?: string;
  submittedAtMs: number;
  settleWindowMs?: number;
  nowMs: number;
  // Target id → its machine's id, for cells a machine's grant may cover.
  daemonOf?: (nodeId: string) => string | undefined;
}

// What the Hub's grants say about cells whose answer was lost. Inside the
// settle window a cell not yet visible is "uncertain", not "not applied".
export function reconcileUnknownBatchCells(
  cells: ReadonlyArray<{ vault_key: string; target_type: "node" | "daemon"; target_id: string }>,
  grants: readonly SecretGrant[] | null,
  options: ReconcileOptions,
): BatchCellResult[] {
  const window = options.settleWindowMs ?? RECONCILE_SETTLE_WINDOW_MS;
  const open = options.nowMs - options.submittedAtMs < window;
  if (grants === null) return cells.map((c) => ({ ...c, ok: false, error: "reconcile_uncertain", reconciled: "uncertain" }));
  const index = indexGrantsInForce(grants, options.nowMs);
  const before = options.preSubmitGrants ? indexGrantsInForce(options.preSubmitGrants, options.nowMs) : null;
  return cells.map((cell) => {
    const name = options.targetEnvName ?? cell.vault_key;
    const direct = index.get(grantIndexKey(cell.target_type, cell.target_id, name));
    const hostId = cell.target_type === "node" ? options.daemonOf?.(cell.target_id) : undefined;
    const host = !direct && hostId ? index.get(grantIndexKey("daemon", hostId, name)) : undefined;
    const found = direct ?? host;
    if (found) {
      if (found.vault_key !== cell.vault_key) {
        return { ...cell, ok: false, error: "target_env_conflict", reconciled: "conflict", conflict_vault_key: found.vault_key, conflict_source: host ? "daemon" : (cell.target_type as "node" | "daemon") };
      }
      const key = grantIndexKey(found.target_type, found.target_id, name);
      const reconciled: Reconciled = before?.get(key)?.vault_key === cell.vault_key ? "unchanged" : before ? "created" : "applied";
      const out: BatchCellResult = { ...cell, ok: true, reconciled, grant_id: found.grant_id };
      if (reconciled === "created") out.created = true;
      if (reconciled === "unchanged") out.unchanged = true;
      if (host) out.inherited = true;
      if (cell.target_type === "node") {
        if (found.node_grants_capable === false) out.legacy = true;
        else if (found.node_grants_capable === undefined) out.reconcileLegacyUnknown = true;
      }
      return out;
    }
    if (open) return { ...cell, ok: false, reconciled: "uncertain", message: t("secrets.batch.uncertain"), reconcileReadyAt: options.submittedAtMs + window };
    return { ...cell, ok: false, error: "reconcile_not_applied", reconciled: "not_applied" };
  });
}

export const formatCustomEnvConflictMessage = (key: string): string => t("secrets.batch.conflictName", { key });
