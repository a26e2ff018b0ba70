// Delivering a provider to daemons: which configurations may go (enabled,
// with a key, reachable over OpenAI Responses, the only protocol the Codex
// terminal runtime speaks), and which online daemons a search offers; and to
// OpenCode V2 nodes, which are listed with the version they report.
import { resolveHubProviderEndpointForProtocol } from "#/hub/providers/endpoints";
import type { HubNode } from "#/hub/nodes/cache";
import { filterOpenCodeV2Nodes } from "#/hub/opencodeV2Provider";
import type { HubProvider } from "#/hub/providers/records";

export const deliverableToDaemons = (p: Pick<HubProvider, "enabled" | "credential_present" | "protocol" | "baseUrl" | "endpoints">): boolean =>
  p.enabled && p.credential_present && resolveHubProviderEndpointForProtocol(p, "openai-responses") !== null;

export interface DaemonTarget {
  id: string;
  name: string;
  hostname: string;
}

const order = new Intl.Collator("zh", { numeric: true });
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

// Online daemons only, by name in natural order (alias before name, as the
// daemon list shows them).
export function onlineDaemons(daemons: ReadonlyArray<Record<string, unknown>>): DaemonTarget[] {
  return daemons
    .filter((d) => d.online === true && str(d.daemon_node_id) !== "")
    .map((d) => ({ id: str(d.daemon_node_id), name: str(d.alias) || str(d.name) || str(d.daemon_node_id), hostname: str(d.hostname) }))
    .sort((a, b) => order.compare(a.name, b.name));
}

export function searchDaemons<T extends DaemonTarget>(targets: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...targets];
  return targets.filter((d) => [d.name, d.hostname, d.id].some((f) => f.toLowerCase().includes(q)));
}

// ---- OpenCode V2 nodes ----

export interface V2NodeTarget extends DaemonTarget {
  version: string;
  live: boolean;
}

// The V2 nodes a Hub provider can be written to, in the order
// `filterOpenCodeV2Nodes` gives (live first, then by alias), with the agent
// version and host each node's status session reports.
export function v2NodeTargets(nodes: readonly HubNode[], sessions: ReadonlyArray<Record<string, unknown>>): V2NodeTarget[] {
  const byNode = new Map<string, Record<string, unknown>>();
  const byAlias = new Map<string, Record<string, unknown>>();
  for (const s of sessions) {
    if (str(s.node_id)) byNode.set(str(s.node_id), s);
    if (str(s.alias)) byAlias.set(str(s.alias), s);
  }
  return filterOpenCodeV2Nodes(nodes)
    .filter((n) => str(n.node_id) !== "")
    .map((n) => {
      const session = byNode.get(str(n.node_id)) ?? byAlias.get(str(n.alias)) ?? {};
      const status = (str(n.status) || str(session.status)).toLowerCase();
      return {
        id: str(n.node_id),
        name: str(n.alias) || str(n.node_id),
        hostname: str(n.hostname) || str(session.hostname),
        version: str(session.version) || str(n.version),
        live: n.online === true || ["online", "running", "working", "busy", "idle"].includes(status),
      };
    });
}

// A write whose answer never came (the wait ran out) may still have reached
// the node: it is neither a success nor a failure until checked.
export type V2Receipt = { state: "running" } | { state: "done"; model: string } | { state: "failed"; error: string } | { state: "unconfirmed" };

export function v2ReceiptCounts(receipts: Iterable<V2Receipt>): { succeeded: number; failed: number; unconfirmed: number } {
  const out = { succeeded: 0, failed: 0, unconfirmed: 0 };
  for (const r of receipts) {
    if (r.state === "done") out.succeeded++;
    else if (r.state === "failed") out.failed++;
    else if (r.state === "unconfirmed") out.unconfirmed++;
  }
  return out;
}

export function v2Receipt(r: { ok: true; result: unknown } | { ok: false; error: string; code?: string }, model: string): V2Receipt {
  if (r.ok) {
    const reported = r.result && typeof r.result === "object" ? str((r.result as Record<string, unknown>).model) : "";
    return { state: "done", model: reported || model };
  }
  return r.code === "timeout" ? { state: "unconfirmed" } : { state: "failed", error: r.error };
}
