// The Hub's view of the local daemon, read with the given session: the
// three reads side by side, each failure kept as its own line.
import type { HubConfig } from "#/hub/config";
import { messageOf } from "#/hub/errors";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { fetchStatus } from "#/hub/status";
import type { DaemonEnvironmentScan } from "#/local/localDaemon";
import { hubDaemonView, shownText, type HubView, type Settled } from "./model";

type Row = Record<string, unknown>;

function settle<T>(r: PromiseSettledResult<T>, pick: (v: T) => Row[] | string): Settled<Row[]> {
  if (r.status === "rejected") return { ok: false, error: shownText(messageOf(r.reason) || String(r.reason)) };
  const value = pick(r.value);
  return typeof value === "string" ? { ok: false, error: shownText(value) } : { ok: true, value };
}

export async function evaluateLocalDaemonHubView(cfg: HubConfig, scan: Pick<DaemonEnvironmentScan, "nodeId" | "daemonName">): Promise<HubView> {
  const [sessions, nodes, supervisors] = await Promise.allSettled([fetchStatus(cfg), fetchHubNodes(cfg, { light: true }), fetchHostSupervisors(cfg)]);
  return hubDaemonView({
    nodeId: scan.nodeId || null,
    alias: scan.daemonName || null,
    sessions: settle(sessions, (b) => (Array.isArray(b.sessions) ? b.sessions : [])),
    nodes: settle(nodes, (b) => (Array.isArray(b.nodes) ? b.nodes : [])),
    supervisors: settle(supervisors, (r) => (r.ok ? r.daemons : r.error)),
  });
}
