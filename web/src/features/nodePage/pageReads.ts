// Which extra reads a node page pass makes: the node again in the network
// its status row names, and the machine's host daemons for a node that no
// daemon controls.
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { pathLabel, type DepartmentTree } from "#/features/org/tree";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import type { NodeSectionKey } from "./sections";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// The network to read the node in again, or null. A row of another network
// names a node the account's own network does not hold (or holds under the
// same alias as another node): the first read may have found nothing or the
// wrong one.
export function otherNetworkToRead(session: HubSession | null, node: HubNode | null, ownNetwork: string): string | null {
  const rowNetwork = text(session?.network_id);
  if (!rowNetwork || rowNetwork === ownNetwork.trim()) return null;
  if (node && text(node.network_id) === rowNetwork) return null;
  return rowNetwork;
}

export const wantsHostSupervisors = (section: NodeSectionKey, node: HubNode | null): boolean => section === "overview" && node !== null && node.lifecycle_controllable !== true;

// Hostnames name one machine when they agree up to the first dot, in any case.
export const machineKey = (hostname: unknown): string => text(hostname).toLowerCase().split(".")[0] ?? "";

export interface HostDaemon {
  id: string;
  name: string;
  online: boolean;
}

// The daemons that run on the node's machine, online first, then by name.
export function daemonsOnMachine(daemons: readonly HostSupervisor[], hostname: string): HostDaemon[] {
  const key = machineKey(hostname);
  if (!key) return [];
  return daemons
    .filter((d) => machineKey(d.hostname) === key)
    .map((d) => ({ id: text(d.daemon_node_id), name: text(d.name) || text(d.alias) || text(d.daemon_node_id), online: d.online === true }))
    .filter((d) => d.name !== "")
    .sort((a, b) => Number(b.online) - Number(a.online) || a.name.localeCompare(b.name));
}

// The department fact: the node's department path; "unassigned" where the
// network has departments and the node sits in none (or in one the tree no
// longer holds); nothing where the network has no departments at all.
export function departmentFact(tree: DepartmentTree | null, node: HubNode | null): { kind: "path"; path: string } | { kind: "unassigned" } | { kind: "none" } {
  if (!tree || tree.byId.size === 0) return { kind: "none" };
  const id = text(node?.department_id);
  return id && tree.byId.has(id) ? { kind: "path", path: pathLabel(tree, id) } : { kind: "unassigned" };
}
