// Where each agent sits in the department tree. An agent belongs where the
// Hub placed it; only a Hub that cannot place agents puts an agent without a
// placement in its owner's department. Agents of one alias (any case) are one
// agent, the most recently updated; a local move that the Hub has not
// confirmed yet is laid over the Hub's placement and marked.
import { hubMs } from "#/hub/hubTime";
import { localeOrder } from "#/hub/localeOrder";
import type { AgentEntry } from "#/hub/org/directory";
import type { OrgSnapshot } from "#/hub/org/snapshot";

export const STALE_DAYS = 7;
const DAY_MS = 86400000;

export interface PlacedAgent {
  nodeId: string;
  alias: string;
  ownerUserId: string | null;
  ownerName: string;
  // Where the Hub has it, and where it is drawn (a pending move differs).
  sourceDepartmentId: string | null;
  departmentId: string | null;
  demo: boolean;
  updatedAt?: string;
  lifecycleState?: string;
  tags?: string[];
  description?: string;
  duplicateNodeIds: string[];
}

export interface PlaceOptions {
  // Pending local moves by node id (null: to no department).
  pending?: ReadonlyMap<string, string | null>;
  // Drop agents not updated within this many days; none keeps all.
  maxAgeDays?: number | null;
  now: number;
}

function hubDepartment(entry: AgentEntry, ownerDepartment: string | null, known: ReadonlySet<string>, supported: boolean): string | null {
  const own = entry.departmentId;
  if (typeof own === "string" && own !== "") return known.has(own) ? own : null;
  if (!supported && ownerDepartment && known.has(ownerDepartment)) return ownerDepartment;
  return null;
}

const byCodeUnit = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

// Newest first, then an active one, then the node id.
function preferred(a: PlacedAgent, b: PlacedAgent): number {
  const byTime = hubMs(b.updatedAt) - hubMs(a.updatedAt);
  if (byTime !== 0) return byTime;
  const active = Number(b.lifecycleState === "active") - Number(a.lifecycleState === "active");
  if (active !== 0) return active;
  return byCodeUnit(a.nodeId, b.nodeId);
}

export function placeAgents(snapshot: Pick<OrgSnapshot, "departments" | "owners" | "unowned" | "agentDepartmentSupported">, options: PlaceOptions): PlacedAgent[] {
  const known = new Set(snapshot.departments.map((d) => d.id));
  const seen = new Set<string>();
  const all: PlacedAgent[] = [];
  const add = (entry: AgentEntry, owner: OrgSnapshot["owners"][number] | null) => {
    if (seen.has(entry.nodeId)) return;
    seen.add(entry.nodeId);
    const source = hubDepartment(entry, owner?.departmentId ?? null, known, snapshot.agentDepartmentSupported);
    const pending = options.pending?.has(entry.nodeId) ? (options.pending.get(entry.nodeId) ?? null) : undefined;
    const drawn = pending === undefined ? source : pending !== null && !known.has(pending) ? null : pending;
    all.push({
      nodeId: entry.nodeId,
      alias: entry.alias || entry.nodeId,
      ownerUserId: owner?.userId ?? null,
      ownerName: owner ? owner.displayName || owner.username : "",
      sourceDepartmentId: source,
      departmentId: drawn,
      demo: pending !== undefined && drawn !== source,
      ...(entry.updatedAt !== undefined ? { updatedAt: entry.updatedAt } : {}),
      ...(entry.lifecycleState !== undefined ? { lifecycleState: entry.lifecycleState } : {}),
      ...(entry.tags !== undefined ? { tags: entry.tags } : {}),
      ...(entry.description !== undefined ? { description: entry.description } : {}),
      duplicateNodeIds: [],
    });
  };
  for (const owner of snapshot.owners) for (const entry of owner.agents) add(entry, owner);
  for (const entry of snapshot.unowned) add(entry, null);

  const groups = new Map<string, PlacedAgent[]>();
  for (const agent of all) {
    const key = agent.alias.toLowerCase();
    groups.set(key, [...(groups.get(key) ?? []), agent]);
  }
  const kept: PlacedAgent[] = [];
  for (const group of groups.values()) {
    if (group.length === 1 || !group.some((a) => hubMs(a.updatedAt) > 0)) {
      kept.push(...group);
      continue;
    }
    const [winner, ...others] = [...group].sort(preferred);
    kept.push({ ...winner, duplicateNodeIds: others.map((a) => a.nodeId) });
  }
  const maxAge = options.maxAgeDays;
  const recent =
    maxAge === undefined || maxAge === null
      ? kept
      : kept.filter((a) => {
          const at = hubMs(a.updatedAt);
          return at === 0 || options.now - at <= maxAge * DAY_MS;
        });
  return recent.sort((a, b) => localeOrder.compare(a.alias, b.alias) || byCodeUnit(a.nodeId, b.nodeId));
}

export function isStale(agent: Pick<PlacedAgent, "updatedAt">, now: number): boolean {
  const at = hubMs(agent.updatedAt);
  return at > 0 && now - at > STALE_DAYS * DAY_MS;
}

// Blocked, error, failed > working, running > anything else > offline > none.
export function statusRank(status: string | undefined): number {
  const s = (status ?? "").toLowerCase();
  if (s === "blocked" || s === "error" || s === "failed") return 4;
  if (s === "working" || s === "running") return 3;
  if (s === "offline") return 1;
  return s === "" ? 0 : 2;
}

// One status for the sessions of an alias: the highest ranked.
export function mergeStatus(statuses: ReadonlyArray<string | undefined>): string {
  let best = "";
  for (const s of statuses) if (statusRank(s) > statusRank(best)) best = s ?? "";
  return best;
}

export function isLive(agent: Pick<PlacedAgent, "updatedAt" | "lifecycleState">, status: string | undefined, now: number): boolean {
  if (status !== undefined && status !== "") return status.toLowerCase() !== "offline";
  return agent.lifecycleState === "active" && !isStale(agent, now);
}

// The alias → status map of the Hub's sessions.
export function statusByAlias(sessions: ReadonlyArray<{ alias?: unknown; status?: unknown }>): Map<string, string> {
  const grouped = new Map<string, string[]>();
  for (const s of sessions) {
    if (typeof s.alias !== "string" || s.alias === "") continue;
    const key = s.alias.toLowerCase();
    grouped.set(key, [...(grouped.get(key) ?? []), typeof s.status === "string" ? s.status : ""]);
  }
  return new Map([...grouped].map(([alias, list]) => [alias, mergeStatus(list)]));
}

// The pending moves still waiting: a move the Hub's snapshot already shows
// is done, and so is one of an agent the snapshot no longer lists.
export function unsettledMoves(pending: ReadonlyMap<string, string | null>, placed: readonly PlacedAgent[]): Map<string, string | null> {
  const out = new Map<string, string | null>();
  for (const agent of placed) {
    if (!pending.has(agent.nodeId)) continue;
    const wanted = pending.get(agent.nodeId) ?? null;
    if (agent.sourceDepartmentId !== wanted) out.set(agent.nodeId, wanted);
  }
  return out;
}
