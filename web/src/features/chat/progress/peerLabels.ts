// How a peer dispatch card reads: its activity as one line, and durations
// in the largest units that say them exactly enough.
import type { PeerActivity } from "./peer";

export interface Label {
  key: string;
  params?: Record<string, string | number>;
}

const FILE_TOOLS = new Set(["read", "edit", "write", "delete", "move"]);

export function peerActivityLabel(activity: PeerActivity): Label[] {
  const out: Label[] = [];
  if (activity.kind === "tool") {
    out.push({ key: "chat.peer.tool" });
    out.push({ key: `chat.peer.${activity.tool}` });
    if (activity.file && FILE_TOOLS.has(activity.tool)) out.push({ key: "", params: { text: activity.file } });
  } else if (activity.kind === "pending") out.push({ key: "chat.peer.received" });
  else out.push({ key: `chat.peer.${activity.kind}` });
  if (activity.steps !== null && activity.steps > 0) out.push({ key: "chat.peer.count", params: { count: activity.steps } });
  return out;
}

export function peerDuration(ms: number): Label {
  const s = Math.floor(Math.max(0, ms) / 1000);
  if (s < 1) return { key: "chat.peer.instant" };
  if (s < 60) return { key: "chat.peer.seconds", params: { n: s } };
  const m = Math.floor(s / 60);
  if (m < 60) return s % 60 ? { key: "chat.peer.minutesSeconds", params: { m, s: s % 60 } } : { key: "chat.peer.minutes", params: { n: m } };
  const h = Math.floor(m / 60);
  return m % 60 ? { key: "chat.peer.hoursMinutes", params: { h, m: m % 60 } } : { key: "chat.peer.hours", params: { n: h } };
}

// Whether the card still changes: finished ones need no clock.
export const peerSettled = (activity: PeerActivity) => ["replied", "completed", "failed", "timeout", "canceled", "queueExpired"].includes(activity.kind);
