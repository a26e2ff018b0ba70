// The signed-in devices list: what kind of client holds each Hub session,
// how sessions of one client fold into a group, their order and the "when"
// texts. Pure: the clock and the text function come in as arguments.
import type { LoginSession } from "#/hub/account/sessions";

export const SESSIONS_VISIBLE_DEFAULT = 20;

export type DeviceKind = "phone" | "desktop" | "browser" | "terminal" | "unknown";

export interface Device {
  kind: DeviceKind;
  label: string;
}

type T = (key: string, params?: Record<string, unknown>) => string;

const TERMINAL_AGENTS = /^(node|undici|bun|curl|python|go-http|ravo)/i;

function labelKind(label: string): DeviceKind {
  if (/^(Android|iOS)/.test(label)) return "phone";
  if (/^(macOS|Windows|Linux)/.test(label)) return "desktop";
  if (/^Web/.test(label)) return "browser";
  return "unknown";
}

// Order matters: Edge's agent also names Chrome, Chrome's names Safari; a
// phone's names Linux (Android) or Mac OS X (iPhone, iPad).
function browserName(agent: string): string | null {
  if (agent.includes("Edg/")) return "Edge";
  if (agent.includes("Chrome")) return "Chrome";
  if (agent.includes("Firefox")) return "Firefox";
  if (agent.includes("Safari")) return "Safari";
  return null;
}

function systemName(agent: string): string | null {
  if (agent.includes("Android")) return "Android";
  if (agent.includes("iPhone") || agent.includes("iPad")) return "iOS";
  if (agent.includes("Mac OS X") || agent.includes("Macintosh")) return "macOS";
  if (agent.includes("Windows")) return "Windows";
  if (agent.includes("Linux")) return "Linux";
  return null;
}

// The device from the user agent alone; null when there is none.
export function agentDevice(agent: string | null, t: T): Device | null {
  if (!agent) return null;
  if (agent.includes("okhttp")) return { kind: "phone", label: "Android App" };
  if (agent.includes("CFNetwork") || agent.includes("Darwin/")) return { kind: "phone", label: "iOS App" };
  if (agent.includes("Mozilla/")) {
    const phone = /Android|iPhone|iPad|Mobile/.test(agent);
    const parts = [browserName(agent) ?? t("devices.browser"), systemName(agent)].filter((p): p is string => p !== null);
    return { kind: phone ? "phone" : "browser", label: parts.join(" · ") };
  }
  if (TERMINAL_AGENTS.test(agent)) return { kind: "terminal", label: t("devices.terminal") };
  return { kind: "unknown", label: t("devices.unknown") };
}

export function deviceOf(session: Pick<LoginSession, "clientLabel" | "userAgent">, t: T): Device {
  if (session.clientLabel) return { kind: labelKind(session.clientLabel), label: session.clientLabel };
  return agentDevice(session.userAgent, t) ?? { kind: "unknown", label: t("devices.unknown") };
}

const timeOf = (iso: string | null | undefined): number | null => {
  if (!iso) return null;
  const ms = Date.parse(iso);
  return Number.isFinite(ms) ? ms : null;
};

export const lastActivity = (s: LoginSession): number | null => timeOf(s.lastUsedAt) ?? timeOf(s.createdAt);

// The current session first, then by last use (else creation), newest
// first; sessions without a readable time last, in the Hub's order.
export function orderSessions(sessions: readonly LoginSession[]): LoginSession[] {
  return sessions
    .map((s, index) => ({ s, index, at: lastActivity(s) }))
    .sort((a, b) => {
      if (a.s.isCurrent !== b.s.isCurrent) return a.s.isCurrent ? -1 : 1;
      if (a.at === null || b.at === null) return a.at === null && b.at === null ? a.index - b.index : a.at === null ? 1 : -1;
      return b.at - a.at || a.index - b.index;
    })
    .map((x) => x.s);
}

export type DeviceEntry =
  | { type: "current"; session: LoginSession; device: Device }
  | { type: "session"; session: LoginSession; device: Device }
  | { type: "group"; key: string; device: Device; members: LoginSession[] };

export function groupSessions(sessions: readonly LoginSession[], t: T): DeviceEntry[] {
  const ordered = orderSessions(sessions);
  const entries: DeviceEntry[] = [];
  const groups = new Map<string, { device: Device; members: LoginSession[] }>();
  const keys: string[] = [];
  for (const session of ordered) {
    if (session.isCurrent) {
      entries.push({ type: "current", session, device: deviceOf(session, t) });
      continue;
    }
    let key: string;
    let device: Device;
    if (session.clientLabel) {
      key = `label:${session.clientLabel}`;
      device = deviceOf(session, t);
    } else {
      const fromAgent = agentDevice(session.userAgent, t);
      if (fromAgent) {
        key = `ua:${fromAgent.label}`;
        device = fromAgent;
      } else {
        key = "unnamed";
        device = { kind: "terminal", label: t("devices.unnamed") };
      }
    }
    let group = groups.get(key);
    if (!group) {
      group = { device, members: [] };
      groups.set(key, group);
      keys.push(key);
    }
    group.members.push(session);
  }
  for (const key of keys) {
    const group = groups.get(key)!;
    if (group.members.length === 1) {
      const session = group.members[0];
      // A lone unnamed session still reads as what it is.
      entries.push({ type: "session", session, device: key === "unnamed" ? deviceOf(session, t) : group.device });
    } else {
      entries.push({ type: "group", key, device: group.device, members: group.members });
    }
  }
  return entries;
}

// "刚刚", "{n} 分钟前", "{n} 小时前", "{n} 天前", else the local date; null for
// an unreadable time.
export function whenText(iso: string | null | undefined, nowMs: number, t: T): string | null {
  const at = timeOf(iso);
  if (at === null) return null;
  const seconds = Math.max(0, (nowMs - at) / 1000);
  if (seconds < 60) return t("devices.justNow");
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return t("devices.minutesAgo", { n: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t("devices.hoursAgo", { n: hours });
  const days = Math.floor(hours / 24);
  if (days < 30) return t("devices.daysAgo", { n: days });
  const date = new Date(at);
  return t("devices.date", { y: date.getFullYear(), m: date.getMonth() + 1, d: date.getDate() });
}
