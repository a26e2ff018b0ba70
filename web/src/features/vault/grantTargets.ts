// Who can hold a vault key and how: nodes and whole machines for ordinary
// grants, shared OpenCode V2 service nodes only through a deploy-command
// lease of their own, and the targets whose grant could outlive a chosen
// expiry. Pure rules; the screens only draw them.
import type { HubNode } from "#/hub/nodes/cache";
import { isOpenCodeV2Node } from "#/hub/opencodeV2Provider";
import { grantInForce, type GrantTarget, type SecretGrant } from "#/hub/secrets/batch";
import { evaluateBatchTtlAndLegacyTargets } from "#/hub/secrets/results";
import { filterVaultTargets } from "#/hub/secrets/targets";

export const DEPLOY_LEASE_SCOPE = "deploy_command";
export const DEPLOY_LEASE_KEYS: readonly string[] = ["VERCEL_TOKEN", "VERCEL_ORG_ID", "VERCEL_PROJECT_ID"];
// The single-key picker lists this many targets; past it the batch grant's
// filters are the better tool.
export const SINGLE_GRANT_LISTED = 50;
// The validity offered: permanent, then a day, a week, thirty days.
export const GRANT_TTL_CHOICES: ReadonlyArray<number | null> = [null, 86400, 604800, 2592000];

export interface VaultTarget extends GrantTarget {
  alias: string;
}

// A shared OpenCode V2 service node: no general keys, only a lease, and only
// after its deploy broker passed the self-check.
export interface SharedNode {
  nodeId: string;
  alias: string;
  checked: boolean;
}

export interface GrantWorld {
  targets: VaultTarget[];
  shared: SharedNode[];
}

type Doc = Record<string, unknown>;
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const collator = new Intl.Collator("zh", { numeric: true });
const isMachine = (n: Doc) => n.kind === "daemon" || n.role === "host_supervisor";

// The network's nodes (one /api/nodes read) as grant targets: machines
// first, then nodes, each in natural order; shared service nodes apart.
export function grantWorld(nodes: readonly HubNode[]): GrantWorld {
  const machines = new Map<string, string>();
  for (const n of nodes) {
    const id = text(n.node_id);
    if (id && isMachine(n)) machines.set(id, text(n.alias) || text(n.name) || id);
  }
  const targets: VaultTarget[] = [...machines].map(([id, alias]) => ({ id: `daemon:${id}`, kind: "daemon", nodeId: id, alias }));
  const shared: SharedNode[] = [];
  const plain: VaultTarget[] = [];
  for (const n of nodes) {
    const id = text(n.node_id);
    const alias = text(n.alias);
    if (!id || !alias || isMachine(n)) continue;
    if (isOpenCodeV2Node(n)) {
      shared.push({ nodeId: id, alias: text(n.name) || alias, checked: n.secret_broker_capable === true });
      continue;
    }
    const daemonId = text(n.lifecycle_daemon_node_id) || text(n.daemon_node_id);
    const departmentId = text(n.department_id);
    plain.push({
      id: `node:${id}`,
      kind: "node",
      nodeId: id,
      alias: text(n.name) || alias,
      ...(daemonId ? { daemonId, daemonAlias: machines.get(daemonId) ?? daemonId } : {}),
      ...(departmentId ? { departmentId } : {}),
      ...(n.grants_capable === false ? { grantsCapable: false } : {}),
    });
  }
  const byAlias = (a: { alias: string }, b: { alias: string }) => collator.compare(a.alias, b.alias);
  return { targets: [...targets.sort(byAlias), ...plain.sort(byAlias)], shared: shared.sort(byAlias) };
}

export type LeaseEligibility = "ok" | "key_not_allowed" | "node_only" | "not_checked";

// Whether a deploy-command lease of this key may go to this target. The key
// is matched exactly: "vercel_token" is another key.
export function leaseEligibility(key: string, target: { kind: "node" | "daemon"; checked?: boolean }): LeaseEligibility {
  if (!DEPLOY_LEASE_KEYS.includes(key)) return "key_not_allowed";
  if (target.kind !== "node") return "node_only";
  return target.checked ? "ok" : "not_checked";
}

export interface LeasePlan {
  key: string | null;
  nodeIds: string[];
}

// The lease request for the picked shared nodes: nothing for a key off the
// list, and only the picked nodes that passed the self-check and do not
// hold the lease already.
export function planDeployLease(key: string, shared: readonly SharedNode[], picked: ReadonlySet<string>, leased: ReadonlySet<string>): LeasePlan {
  if (!DEPLOY_LEASE_KEYS.includes(key)) return { key: null, nodeIds: [] };
  const nodeIds = shared.filter((n) => picked.has(n.nodeId) && !leased.has(n.nodeId) && leaseEligibility(key, { kind: "node", checked: n.checked }) === "ok").map((n) => n.nodeId);
  return { key, nodeIds };
}

export type LeaseState = "pending" | "verified";

export const isDeployLease = (g: SecretGrant) => g.usage_scope === DEPLOY_LEASE_SCOPE;

// The leases of a key in force, by node: pending until the node verifies.
export function leaseStates(grants: readonly SecretGrant[], key: string, nowMs: number): Map<string, LeaseState> {
  const out = new Map<string, LeaseState>();
  for (const g of grants) {
    if (g.vault_key !== key || !isDeployLease(g) || g.target_type !== "node" || !grantInForce(g, nowMs)) continue;
    out.set(g.target_id, g.sync_state === "verified" ? "verified" : "pending");
  }
  return out;
}

export interface ExpiryPlan {
  // A limited validity on a Hub that cannot expire grants.
  blocked: string | null;
  // Targets whose grant would last past the validity: each needs a tick.
  ask: VaultTarget[];
  send: VaultTarget[];
}

export function expiryPlan(ttlSeconds: number | null, hubSupportsExpiry: boolean, adds: readonly VaultTarget[], confirmed: ReadonlySet<string>): ExpiryPlan {
  const check = evaluateBatchTtlAndLegacyTargets(ttlSeconds, hubSupportsExpiry, adds, confirmed);
  if (check.blocked) return { blocked: check.error, ask: [], send: [] };
  const limited = typeof ttlSeconds === "number" && ttlSeconds > 0;
  return { blocked: null, ask: limited ? adds.filter((x) => x.grantsCapable === false) : [], send: check.targets as VaultTarget[] };
}

// The wall time a grant ends, "YYYY-MM-DD HH:mm" local; null for a grant
// without expiry or with an unreadable one.
export function grantExpiry(grant: Pick<SecretGrant, "expires_at">): string | null {
  const v = grant.expires_at;
  if (v === null || v === undefined || v === "") return null;
  const at = typeof v === "number" ? v : Date.parse(v);
  if (!Number.isFinite(at)) return null;
  const d = new Date(at);
  const two = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

const SYNCED = new Set(["delivered", "synced", "applied", "verified"]);

// How many nodes under a machine grant hold the key; null for a node grant
// or a Hub that does not say.
export function childSync(grant: SecretGrant): { done: number; total: number } | null {
  if (grant.target_type !== "daemon" || !Array.isArray(grant.children)) return null;
  const total = grant.children.length;
  const done = grant.children.filter((c) => typeof c?.sync_state === "string" && SYNCED.has(c.sync_state)).length;
  return { done, total };
}

export interface BatchTargetFilter {
  query: string;
  machineId: string;
  departmentId: string;
}

// The batch grant's step 2: search, then one machine (itself and the nodes
// under it) and one department.
export function filterBatchTargets(targets: readonly VaultTarget[], filter: BatchTargetFilter): VaultTarget[] {
  const found = filterVaultTargets(targets, { query: filter.query, departmentId: filter.departmentId || undefined });
  if (!filter.machineId) return found;
  return found.filter((x) => (x.kind === "daemon" ? x.nodeId === filter.machineId : x.daemonId === filter.machineId));
}

// A variable name on the targets: upper-case letters, digits and
// underscores, starting with a letter.
export const validEnvName = (name: string): boolean => /^[A-Z][A-Z0-9_]{0,63}$/.test(name);

// Targets whose own grant in force already gives this variable name to
// another key: granting there would be refused, so they are left out and
// named.
export function envNameConflicts(grants: readonly SecretGrant[], key: string, envName: string, targets: readonly VaultTarget[], nowMs: number): Map<string, string> {
  const out = new Map<string, string>();
  for (const x of targets) {
    const held = grants.find((g) => g.target_type === x.kind && g.target_id === x.nodeId && g.target_env_name === envName && g.vault_key !== key && !isDeployLease(g) && grantInForce(g, nowMs));
    if (held) out.set(x.id, held.vault_key);
  }
  return out;
}
