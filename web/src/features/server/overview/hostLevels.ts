// Machines of the overview from the sessions' host telemetry: grouped by
// host name, the newest session's figures, meters with tones, stale and dead
// hosts apart.
import { hubTs } from "#/hub/messages";
import { sessionBucket } from "./overviewModel";

export const HOST_DEAD_MS = 604800000;
export const HOST_STALE_MS = 300000;
export const HOSTS_COLLAPSED = 8;

export type MeterTone = "ok" | "warn" | "danger";

export interface Meter {
  pct: number;
  tone: MeterTone;
  used: number;
  total: number;
}

export interface HostRow {
  hostname: string;
  shortName: string;
  displayName: string;
  // A daemon session on the host lets the row lead to the daemon entry.
  hasDaemon: boolean;
  ip: string;
  sessions: number;
  online: number;
  updatedMs: number | null;
  stale: boolean;
  alert: boolean;
  cpu: (Meter & { load: number; cores: number }) | null;
  memory: Meter | null;
  disk: Meter | null;
}

export interface HostLevels {
  active: HostRow[];
  stale: HostRow[];
  dead: number;
  unreported: number;
}

type Doc = Record<string, unknown>;

const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v)) ? Number(v) : null);
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

// Hub times are UTC without a zone.
export function hubMs(value: unknown): number | null {
  const ts = hubTs(value);
  if (!ts) return null;
  const ms = Date.parse(ts.replace(" ", "T") + "Z");
  return Number.isNaN(ms) ? null : ms;
}

export const meterTone = (pct: number): MeterTone => (pct > 90 ? "danger" : pct >= 70 ? "warn" : "ok");

export function meter(used: number | null, total: number | null): Meter | null {
  if (used === null || total === null || total <= 0) return null;
  const exact = (used / total) * 100;
  return { pct: Math.round(exact), tone: meterTone(exact), used, total };
}

export const gbText = (v: number): string => (v < 100 ? v.toFixed(1) : String(Math.round(v)));

export function shortHostName(name: string): string {
  const points = Array.from(name);
  if (/^iZ[a-z0-9]{15,}Z$/.test(name)) return points.slice(0, 8).join("") + "…";
  return points.length > 13 ? `${points.slice(0, 8).join("")}…${points.slice(-4).join("")}` : name;
}

const telemetryOf = (s: Doc): Doc => (s.host && typeof s.host === "object" && !Array.isArray(s.host) ? (s.host as Doc) : s);

const isDaemonSession = (s: Doc) => str(s.kind) === "daemon" || str(s.role) === "daemon" || /^daemon-/.test(str(s.alias));

export function hostLevels(sessions: readonly Doc[], now: number): HostLevels {
  const groups = new Map<string, Doc[]>();
  let dead = 0;
  let unreported = 0;
  for (const s of sessions) {
    const updated = hubMs(s.updated_at ?? s.last_seen ?? s.last_heartbeat_at);
    const offline = sessionBucket(s) === "offline";
    if (offline && (updated === null || now - updated > HOST_DEAD_MS)) {
      dead += 1;
      continue;
    }
    const name = str(telemetryOf(s).hostname);
    if (!name) {
      unreported += 1;
      continue;
    }
    const list = groups.get(name) ?? [];
    list.push(s);
    groups.set(name, list);
  }
  const rows: HostRow[] = [];
  for (const [hostname, list] of groups) {
    const stamped = list.map((s) => ({ s, at: hubMs(s.updated_at ?? s.last_seen ?? s.last_heartbeat_at) }));
    stamped.sort((a, b) => (b.at ?? -Infinity) - (a.at ?? -Infinity));
    const newest = stamped[0];
    const tel = telemetryOf(newest.s);
    const online = list.filter((s) => sessionBucket(s) !== "offline").length;
    const load = num(tel.cpu_load_1min);
    const cores = num(tel.cpu_cores);
    const cpuMeter = meter(load, cores);
    const cpu = cpuMeter && load !== null && cores !== null ? { ...cpuMeter, load, cores } : null;
    const memory = meter(num(tel.mem_used_gb), num(tel.mem_total_gb));
    const disk = meter(num(tel.disk_used_gb), num(tel.disk_total_gb));
    const daemons = list.filter(isDaemonSession).sort((a, b) => Number(sessionBucket(b) !== "offline") - Number(sessionBucket(a) !== "offline") || str(a.alias).localeCompare(str(b.alias)));
    const daemonAlias = daemons.length > 0 ? str(daemons[0].alias).replace(/^daemon-/, "") : "";
    const shortName = shortHostName(hostname);
    rows.push({
      hostname,
      shortName,
      displayName: daemonAlias || shortName,
      hasDaemon: daemons.length > 0,
      ip: str(tel.ip),
      sessions: list.length,
      online,
      updatedMs: newest.at,
      stale: newest.at === null || now - newest.at > HOST_STALE_MS || online === 0,
      alert: [cpu, memory, disk].some((m) => m?.tone === "danger"),
      cpu,
      memory,
      disk,
    });
  }
  rows.sort((a, b) => Number(b.alert) - Number(a.alert) || b.online - a.online || b.sessions - a.sessions || a.displayName.localeCompare(b.displayName) || a.hostname.localeCompare(b.hostname));
  return { active: rows.filter((r) => !r.stale), stale: rows.filter((r) => r.stale), dead, unreported };
}
