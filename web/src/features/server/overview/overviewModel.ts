// The overview's pure rules: session buckets and their summary, the Hub
// version from a health reply, latency and duration texts, short ids and
// the failure line of a status read.
import { maskUrlsInText } from "#/hub/account/mask";
import { isAbortOrCancelError } from "#/hub/errors";
import { t } from "#/i18n/translate";
import "../texts";

export type SessionBucket = "offline" | "working" | "error" | "idle";

export interface SessionSummary {
  total: number;
  online: number;
  working: number;
  error: number;
  idle: number;
  offline: number;
}

const word = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");

const OFFLINE = new Set(["offline", "disconnected", "stopped", "exited", "dead"]);
const WORKING = new Set(["working", "busy", "running", "executing", "thinking", "starting"]);
const ERROR = new Set(["error", "failed", "blocked"]);

export function sessionBucket(session: Record<string, unknown>): SessionBucket {
  const status = word(session.status);
  if (session.online === false || OFFLINE.has(status)) return "offline";
  if (WORKING.has(status)) return "working";
  if (ERROR.has(status)) return "error";
  return "idle";
}

export function summariseSessions(sessions: ReadonlyArray<Record<string, unknown>>): SessionSummary {
  const out: SessionSummary = { total: 0, online: 0, working: 0, error: 0, idle: 0, offline: 0 };
  for (const s of sessions) {
    const bucket = sessionBucket(s);
    out.total += 1;
    out[bucket] += 1;
    if (bucket !== "offline") out.online += 1;
  }
  return out;
}

// "v" is dropped only where it starts an n.n.n version; anything else that
// is not n.n.n gives no version.
export function healthVersion(reply: unknown): string | null {
  if (!reply || typeof reply !== "object") return null;
  const r = reply as Record<string, unknown>;
  const raw = typeof r.version === "string" ? r.version : typeof r.server_version === "string" ? r.server_version : "";
  const text = /^v\d+\.\d+\.\d+/.test(raw) ? raw.slice(1) : raw;
  return /^\d+\.\d+\.\d+/.test(text) ? text : null;
}

export type LatencyTone = "good" | "fair" | "slow";

export const latencyTone = (ms: number): LatencyTone => (ms < 300 ? "good" : ms < 1000 ? "fair" : "slow");

export function latencyText(ms: number): string {
  if (ms < 1000) return `${Math.max(1, Math.round(ms))} ms`;
  return `${(ms / 1000).toFixed(1)} s`;
}

export function durationText(ms: number): string {
  const minutes = Math.floor(Math.max(0, ms) / 60000);
  if (minutes < 1) return t("server.time.justNow");
  if (minutes < 60) return t("server.time.minutes", { m: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t("server.time.hoursMinutes", { h: hours, m: minutes % 60 });
  return t("server.time.daysHours", { d: Math.floor(hours / 24), h: hours % 24 });
}

export function shortId(id: string): string {
  const points = Array.from(id);
  return points.length > 13 ? `${points.slice(0, 8).join("")}…${points.slice(-4).join("")}` : id;
}

// The failure line of a status read, from the error the read threw.
export function statusFailureText(error: unknown, aborted = false): string {
  const message = error instanceof Error ? error.message : String(error ?? "");
  const http = /^HTTP (\d{3})$/.exec(message.trim());
  if (http) {
    const n = Number(http[1]);
    if (n === 401 || n === 403) return t("server.fail.signIn", { n });
    if (n >= 500) return t("server.fail.internal", { n });
    return t("server.fail.refused", { n });
  }
  // The request layer turns aborts and its own deadline into these texts.
  if (aborted || isAbortOrCancelError(error) || /超时|没有返回完整响应/.test(message)) return t("server.fail.timeout");
  return t("server.fail.unreachable") + "：" + maskUrlsInText(message);
}

// When this run first read each server well: "已连接" counts from there.
const firstGoodRead = new Map<string, number>();

const serverKey = (url: string) => url.trim().replace(/\/+$/, "").toLowerCase();

export function noteGoodRead(serverUrl: string, now: number): number {
  const key = serverKey(serverUrl);
  const seen = firstGoodRead.get(key);
  if (seen !== undefined) return seen;
  firstGoodRead.set(key, now);
  return now;
}

export const firstGoodReadOf = (serverUrl: string): number | undefined => firstGoodRead.get(serverKey(serverUrl));

export interface HubSwitchRow {
  profileId: string;
  name: string;
  host: string;
  needsSignIn: boolean;
}

// "切换 Hub": the other saved accounts, named by their display name or user,
// with their Hub's address masked.
export function hubSwitchRows(profiles: ReadonlyArray<{ profileId: string; serverUrl: string; username?: string; displayName?: string; requiresReauth?: boolean }>, currentId: string | undefined, mask: (url: string) => string): HubSwitchRow[] {
  return profiles
    .filter((p) => p.profileId !== currentId)
    .map((p) => ({ profileId: p.profileId, name: p.displayName?.trim() || p.username?.trim() || mask(p.serverUrl), host: mask(p.serverUrl), needsSignIn: p.requiresReauth === true }));
}
