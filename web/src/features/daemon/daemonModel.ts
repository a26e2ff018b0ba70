// One daemon's management page, read from three Hub answers: the light node
// list (which nodes it hosts), the session status (how they are doing) and
// the supervisor list (the daemon itself).
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { t } from "#/i18n/translate";
import "./texts";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export const daemonIdOf = (d: HostSupervisor): string => text(d.daemon_node_id);
export const daemonAliasOf = (d: HostSupervisor): string => text(d.alias) || text(d.name) || text(d.hostname) || daemonIdOf(d);

export type DaemonState = "online" | "offline" | "unknown";
export const daemonState = (d: HostSupervisor | null | undefined): DaemonState => (d?.online === true ? "online" : d?.online === false ? "offline" : "unknown");

export interface ManagedRow {
  nodeId: string;
  alias: string;
  typeText: string;
  runtime: string;
  statusText: string;
  // What the status rests on: the session, the node's lifecycle, or nothing.
  statusSource: "session" | "lifecycle" | "none";
  sessionStatus: string;
  failure: "" | "stop" | "start";
  online: boolean;
  node: HubNode;
}

const TYPES: Record<string, string> = { daemon: "daemon", host_supervisor: "daemon", agent: "agent", worker: "worker", skills_provider: "skillsProvider" };

function typeText(node: HubNode): string {
  const raw = text(node.node_type) || text(node.type) || "agent";
  const key = TYPES[raw.toLowerCase()];
  return key ? t(`daemon.nodeType.${key}`) : t("daemon.nodeType.unknown", { value: raw });
}

const LIFECYCLE: Record<string, string> = {
  active: "active",
  running: "active",
  enabled: "active",
  starting: "starting",
  stopping: "stopping",
  stopped: "stopped",
  deleting: "deleting",
};

function failureOf(node: HubNode): ManagedRow["failure"] {
  const state = text(node.lifecycle_state);
  if (state === "stop_failed" || text(node.last_lifecycle_error_action) === "stop") return "stop";
  if (state === "start_failed" || text(node.last_lifecycle_error_action) === "start") return "start";
  return "";
}

// `statusRead` is false when this round's status read failed: the rows stay,
// their status reads "not reported".
export function managedRows(daemonId: string, nodes: readonly HubNode[], sessions: readonly HubSession[], statusRead: boolean): ManagedRow[] {
  const rows = nodes
    .filter((n) => daemonId && (text(n.daemon_node_id) === daemonId || text(n.lifecycle_daemon_node_id) === daemonId) && text(n.node_id) !== daemonId)
    .map((node): ManagedRow => {
      const nodeId = text(node.node_id);
      const alias = text(node.alias) || nodeId;
      const session = statusRead ? sessions.find((s) => (nodeId && text(s.node_id) === nodeId) || text(s.alias) === alias) : undefined;
      const live = text(session?.status);
      const failure = failureOf(node);
      const base = { nodeId, alias, typeText: typeText(node), runtime: text(node.runtime) || text(session?.runtime), failure, node };
      if (live === "idle") return { ...base, statusText: t("daemon.status.idle"), statusSource: "session", sessionStatus: live, online: true };
      if (live === "working" || live === "busy") return { ...base, statusText: t("daemon.status.working"), statusSource: "session", sessionStatus: live, online: true };
      const lifecycle = LIFECYCLE[text(node.lifecycle_state)];
      if (statusRead && lifecycle) return { ...base, statusText: t(`daemon.status.${lifecycle}`), statusSource: "lifecycle", sessionStatus: live, online: false };
      if (statusRead && live) return { ...base, statusText: t("daemon.status.offline"), statusSource: "session", sessionStatus: live, online: false };
      return { ...base, statusText: t("daemon.status.unreported"), statusSource: "none", sessionStatus: "", online: false };
    });
  // A failed start or stop comes first, where it is seen.
  return rows.map((row, i) => ({ row, i })).sort((a, b) => Number(!!b.row.failure) - Number(!!a.row.failure) || a.i - b.i).map(({ row }) => row);
}

export type LifecycleAction = "start_node" | "restart_node" | "stop_node" | "delete_node";

// Why an action may not run on the selected row, or null when it may.
export function actionBlocker(row: ManagedRow | null, action: LifecycleAction): string | null {
  if (!row) return t("daemon.action.noSelection");
  if (!row.nodeId) return t("daemon.action.noNodeId");
  if (action !== "delete_node" && row.statusSource === "none") return t("daemon.action.noStatus");
  return null;
}

export function lifecycleResultText(action: LifecycleAction, reply: { ok?: unknown; error?: unknown; unsupported?: unknown; in_flight_count?: unknown; busy_count?: unknown }): { ok: boolean; text: string } {
  if (reply.ok === true) return { ok: true, text: t(`daemon.action.done.${action}`) };
  if (reply.unsupported === true) return { ok: false, text: t("daemon.action.unsupported") };
  const busy = [reply.in_flight_count, reply.busy_count].find((n): n is number => typeof n === "number") ?? null;
  const error = text(reply.error);
  if (busy !== null && busy > 0) return { ok: false, text: t("daemon.action.busy", { count: busy }) };
  return { ok: false, text: error || t("daemon.action.failed") };
}

// Relative age of the last heartbeat.
export function heartbeatAge(ms: number | null): string {
  if (ms === null || !Number.isFinite(ms)) return "";
  const minutes = Math.floor(ms / 60000);
  if (minutes < 1) return t("daemon.age.now");
  if (minutes < 60) return t("daemon.age.minutes", { n: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t("daemon.age.hours", { n: hours });
  return t("daemon.age.days", { n: Math.floor(hours / 24) });
}

export function lastSeenMs(d: HostSupervisor, now: number): number | null {
  const raw = d.last_seen ?? d.last_heartbeat_at ?? d.updated_at;
  const at = typeof raw === "number" ? (raw < 1e12 ? raw * 1000 : raw) : typeof raw === "string" ? Date.parse(raw) : NaN;
  return Number.isFinite(at) ? Math.max(0, now - at) : null;
}

export type ProbeVerdict = { kind: "ok"; daemon: HostSupervisor } | { kind: "pending" | "unsupported" | "error" | "missing" | "several" };

// Which supervisor the overview may probe: exactly one of this alias.
export function probeTarget(list: { ok: true; daemons: readonly HostSupervisor[] } | { ok: false; unsupported?: boolean } | null, alias: string, daemonId?: string): ProbeVerdict {
  if (!list) return { kind: "pending" };
  if (!list.ok) return { kind: list.unsupported ? "unsupported" : "error" };
  const same = list.daemons.filter((d) => daemonAliasOf(d) === alias || (!!daemonId && daemonIdOf(d) === daemonId));
  if (same.length === 0) return { kind: "missing" };
  if (same.length > 1) return { kind: "several" };
  return { kind: "ok", daemon: same[0] };
}

export type DaemonSkillsView =
  | { kind: "ready"; session: HubSession }
  | { kind: "noNode" | "loading" | "offline" | "notCapable"; retry: false }
  | { kind: "unreadable" | "noSession"; retry: true };

// Whether this daemon's own skills can be read, and if not the one reason why.
export function daemonSkillsView(input: { nodeFound: boolean; status: "loading" | "error" | readonly HubSession[]; supervisorOffline: boolean }): DaemonSkillsView {
  if (!input.nodeFound) return { kind: "noNode", retry: false };
  if (input.status === "loading") return { kind: "loading", retry: false };
  if (input.status === "error") return { kind: "unreadable", retry: true };
  const session = input.status[0];
  if (!session) return { kind: "noSession", retry: true };
  if (input.supervisorOffline || text(session.status) === "offline") return { kind: "offline", retry: false };
  if (session.skills_capable !== true) return { kind: "notCapable", retry: false };
  return { kind: "ready", session };
}
