// Delivering a provider to daemons: which configurations may go (enabled,
// with a key, reachable over OpenAI Responses, the only protocol the Codex
// terminal runtime speaks), and which online daemons a search offers.
import { resolveHubProviderEndpointForProtocol } from "#/hub/providers/endpoints";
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

export function searchDaemons(targets: readonly DaemonTarget[], query: string): DaemonTarget[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...targets];
  return targets.filter((d) => [d.name, d.hostname, d.id].some((f) => f.toLowerCase().includes(q)));
}
