// What the notification driver considers: the messages and replies of the
// unread snapshot, each under an id that stays the same across reads, and
// the seen-set that tells new ones from those already considered.
import { hubTs } from "#/hub/messages";
import { isReplyToUser } from "#/features/unread/counts";
import type { UnreadSnapshot } from "#/features/unread/store";
import { t } from "#/i18n/translate";
import { BODY_MAX, cutToPoints } from "./plainText";
import "./texts";

export const SEEN_CAP = 2000;
export const FRESH_WINDOW_MS = 600000;

export interface IncomingItem {
  id: string;
  agent: string;
  body: string;
  // Milliseconds; NaN when the Hub gave no readable time.
  createdAt: number;
  messageId?: string;
}

const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";
const createdAtOf = (v: unknown): number => {
  const ts = hubTs(v);
  return ts === null ? NaN : Date.parse(ts.replace(" ", "T") + "Z");
};

export function incomingItems(s: Pick<UnreadSnapshot, "serverBody" | "replyRows" | "replyUsername">): IncomingItem[] {
  const items: IncomingItem[] = [];
  for (const m of s.serverBody?.messages ?? []) {
    if (typeof m.message_id !== "string" || m.message_id === "" || !nonBlank(m.from_session)) continue;
    const joined = [m.title, m.content].filter(nonBlank).join(":").replace(/\s+/g, " ").trim();
    items.push({ id: `u:${m.message_id}`, agent: m.from_session.trim(), body: cutToPoints(joined, BODY_MAX), createdAt: createdAtOf(m.created_at), messageId: m.message_id });
  }
  for (const r of s.replyRows) {
    if (!isReplyToUser(r, s.replyUsername) || !nonBlank(r.id)) continue;
    items.push({ id: `i:${r.id}`, agent: (r.from_alias as string).trim(), body: typeof r.content === "string" ? r.content : "", createdAt: createdAtOf(r.created_at) });
  }
  return items;
}

// Ids already considered, oldest forgotten first beyond the cap.
export class SeenSet {
  private readonly ids = new Set<string>();
  constructor(private readonly cap = SEEN_CAP) {}
  has(id: string): boolean {
    return this.ids.has(id);
  }
  add(id: string): void {
    this.ids.add(id);
    while (this.ids.size > this.cap) this.ids.delete(this.ids.values().next().value as string);
  }
  get size(): number {
    return this.ids.size;
  }
}

export const isStale = (item: IncomingItem, now: number): boolean => Number.isFinite(item.createdAt) && now - item.createdAt > FRESH_WINDOW_MS;

export interface AgentGroup {
  agent: string;
  count: number;
  body: string;
  messageId?: string;
}

// Oldest first, whatever order the Hub listed them in, so that the last of
// a group is its newest; an unknown time counts as newest.
const timeKey = (item: IncomingItem) => (Number.isFinite(item.createdAt) ? item.createdAt : Infinity);

export function groupByAgent(items: readonly IncomingItem[]): AgentGroup[] {
  const groups = new Map<string, AgentGroup>();
  for (const item of [...items].sort((a, b) => timeKey(a) - timeKey(b))) {
    const g = groups.get(item.agent) ?? { agent: item.agent, count: 0, body: "" };
    g.count++;
    if (item.body !== "") g.body = item.body;
    if (item.id.startsWith("u:") && item.messageId) g.messageId = item.messageId;
    groups.set(item.agent, g);
  }
  return [...groups.values()];
}

export const notificationTitle = (agent: string, count: number): string => (count > 1 ? t("notify.titleMany", { agent, count }) : agent);
