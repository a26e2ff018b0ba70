// Which daemon is this computer's, the order daemons are offered in, the one
// chosen by default, and what the chosen one allows.
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import "./texts";

export interface LocalIdentity {
  nodeId?: string | null;
  localDaemonIds?: readonly string[] | null;
  hostname?: string | null;
  daemonName?: string | null;
  // Whether this computer already has a daemon profile.
  profileExists?: boolean;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const hostKey = (v: unknown): string => text(v).toLowerCase().replace(/\.local$/, "");

export const daemonId = (d: HostSupervisor): string => text(d.daemon_node_id);

export function isLocalDaemonMatch(daemon: HostSupervisor, identity: LocalIdentity | null | undefined): boolean {
  if (!identity) return false;
  const id = daemonId(daemon);
  if (id && (id === text(identity.nodeId) || (identity.localDaemonIds ?? []).includes(id))) return true;
  const host = hostKey(daemon.hostname);
  if (host) return host === hostKey(identity.hostname);
  const alias = text(daemon.alias) || text(daemon.name);
  return alias !== "" && alias === text(identity.daemonName);
}

export const isOnline = (d: HostSupervisor): boolean => d.online === true;
export const canCreate = (d: HostSupervisor): boolean => isOnline(d) && d.can_create_nodes !== false;

export const daemonAlias = (d: HostSupervisor): string => text(d.alias) || text(d.name) || text(d.hostname) || daemonId(d);

export function daemonLabel(d: HostSupervisor, local: boolean): string {
  return local ? t("quickCreate.thisComputer") : daemonAlias(d);
}

export function orderDaemonsLocalFirst(daemons: readonly HostSupervisor[], isLocal: (d: HostSupervisor) => boolean): HostSupervisor[] {
  const rank = (d: HostSupervisor) => [isLocal(d) ? 0 : 1, canCreate(d) ? 0 : 1, isOnline(d) ? 0 : 1] as const;
  return [...daemons].sort((a, b) => {
    const ra = rank(a);
    const rb = rank(b);
    for (let i = 0; i < 3; i++) if (ra[i] !== rb[i]) return ra[i] - rb[i];
    return daemonAlias(a).localeCompare(daemonAlias(b));
  });
}

export function pickDefaultDaemon(ordered: readonly HostSupervisor[], isLocal: (d: HostSupervisor) => boolean): HostSupervisor | undefined {
  return ordered.find((d) => isLocal(d) && canCreate(d)) ?? ordered.find(isLocal) ?? ordered.find(canCreate) ?? ordered[0];
}

export type HostPhase = "loading" | "load_error" | "ready" | "online_blocked" | "local_offline" | "remote_offline";

export function hostPhase(input: { loading: boolean; error: boolean; daemon: HostSupervisor | undefined; local: boolean }): HostPhase {
  if (input.loading) return "loading";
  if (input.error) return "load_error";
  const d = input.daemon;
  if (!d || (input.local && !isOnline(d))) return "local_offline";
  if (!isOnline(d)) return "remote_offline";
  return canCreate(d) ? "ready" : "online_blocked";
}

// The short state of a host row.
export function hostRowStatus(d: HostSupervisor): string {
  if (!isOnline(d)) return t("quickCreate.host.offline");
  if (d.can_create_nodes === false) {
    const reason = text(d.create_nodes_blocked_reason);
    if (reason === "permission_denied" || reason === "no_permission") return t("quickCreate.host.noPermission");
    return /version|upgrade|too_old/i.test(reason) ? t("quickCreate.host.blockedUpgrade") : t("quickCreate.host.blockedCheck");
  }
  return t("quickCreate.host.online");
}
