// The needs-you snapshot: what the Hub says waits for the user, checked, and
// where each item leads.
export const NEEDS_YOU_POLL_MS = 30000;
export const NEEDS_YOU_DEFAULT_LIMIT = 30;
export const NEEDS_YOU_PREVIEW_CAP = 8;
export const NEEDS_YOU_KIND_ORDER = ["reply", "alert", "approval", "failed_task"] as const;
export type NeedsYouKind = (typeof NEEDS_YOU_KIND_ORDER)[number];

export interface NeedsYouItem {
  kind: NeedsYouKind;
  id: string;
  title: string;
  preview: string;
  alias: string;
  nodeId: string;
  actionTarget: unknown;
  at: string;
}

export interface NeedsYouSnapshot {
  total: number;
  counts: Record<NeedsYouKind, number>;
  items: NeedsYouItem[];
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v : "");
const validCount = (v: unknown): v is number => typeof v === "number" && Number.isSafeInteger(v) && v >= 0;

const KIND_ALIASES: Record<string, NeedsYouKind> = {
  reply: "reply",
  replies: "reply",
  alert: "alert",
  alerts: "alert",
  approval: "approval",
  approvals: "approval",
  failed_task: "failed_task",
  failed_tasks: "failed_task",
};
export const normalizeKind = (v: unknown): NeedsYouKind | null => (typeof v === "string" && Object.hasOwn(KIND_ALIASES, v) ? KIND_ALIASES[v] : null);

const COUNT_FIELDS: Record<NeedsYouKind, string> = { reply: "replies", alert: "alerts", approval: "approvals", failed_task: "failed_tasks" };

// Null: not a snapshot (the Hub is then taken as without the panel).
export function parseNeedsYouPayload(body: unknown): NeedsYouSnapshot | null {
  if (!isRecord(body) || body.ok !== true || !isRecord(body.counts) || !Array.isArray(body.items)) return null;
  const counts = {} as Record<NeedsYouKind, number>;
  for (const kind of NEEDS_YOU_KIND_ORDER) {
    const v = body.counts[COUNT_FIELDS[kind]];
    counts[kind] = validCount(v) ? v : 0;
  }
  const items: NeedsYouItem[] = [];
  for (const raw of body.items) {
    if (!isRecord(raw)) continue;
    const kind = normalizeKind(raw.kind);
    const id = text(raw.id);
    const title = text(raw.title);
    if (!kind || !id || !title) continue;
    items.push({ kind, id, title, preview: text(raw.preview), alias: text(raw.alias), nodeId: text(raw.node_id), actionTarget: raw.action_target, at: text(raw.at) });
  }
  const sum = NEEDS_YOU_KIND_ORDER.reduce((s, k) => s + counts[k], 0);
  return { total: validCount(body.total) ? body.total : sum, counts, items };
}

export const countForKind = (s: NeedsYouSnapshot, kind: NeedsYouKind | null) => (kind ? s.counts[kind] : s.total);
export const filterNeedsYouItems = (items: readonly NeedsYouItem[], kind: NeedsYouKind | null) => (kind ? items.filter((i) => i.kind === kind) : [...items]);

export type NeedsYouRoute =
  | { kind: "chat"; alias: string; networkId: string }
  | { kind: "dm"; username: string }
  | { kind: "node"; alias: string; reason?: string }
  | { kind: "skillReview"; skillId: string }
  | null;

export function resolveNeedsYouRoute(item: NeedsYouItem, networkId: string): NeedsYouRoute {
  const target = item.actionTarget;
  if (isRecord(target)) {
    const type = text(target.type) || text(target.kind);
    if (type === "chat" && text(target.alias)) return { kind: "chat", alias: text(target.alias), networkId };
    if (type === "human_dm" && (text(target.username) || text(target.user))) return { kind: "dm", username: text(target.username) || text(target.user) };
    if (type === "node" && text(target.alias)) return { kind: "node", alias: text(target.alias), reason: text(target.reason) || undefined };
    if (type === "skill_review" && text(target.skill_id)) return { kind: "skillReview", skillId: text(target.skill_id) };
  }
  const targetText = text(target);
  if (item.kind === "approval") return item.id ? { kind: "skillReview", skillId: item.id } : null;
  if (item.kind === "alert") {
    const alias = item.alias || (targetText.startsWith("node:") ? targetText.slice(5) : "");
    return alias ? { kind: "node", alias } : null;
  }
  if (targetText.startsWith("dm:") && targetText.length > 3) return { kind: "dm", username: targetText.slice(3) };
  const alias = item.alias || (targetText.startsWith("chat:") ? targetText.slice(5) : "");
  return alias ? { kind: "chat", alias, networkId } : null;
}

export const shouldPollNeedsYou = (mounted: boolean, visibilityState: string, hasFocus: boolean) => mounted && visibilityState === "visible" && hasFocus;

// Filter labels split into pages that each fit between the two arrow slots.
export const FILTER_ARROW_SLOT = 44;
export function computeFilterGroups(labelWidths: readonly number[], available: number, gap = 6): number[][] {
  const total = labelWidths.reduce((s, w) => s + w, 0) + gap * Math.max(0, labelWidths.length - 1);
  if (total <= available) return [labelWidths.map((_w, i) => i)];
  const room = Math.max(0, available - 2 * FILTER_ARROW_SLOT);
  const groups: number[][] = [];
  let current: number[] = [];
  let used = 0;
  labelWidths.forEach((w, i) => {
    const need = current.length ? used + gap + w : w;
    if (current.length && need > room) {
      groups.push(current);
      current = [i];
      used = w;
    } else {
      current.push(i);
      used = need;
    }
  });
  if (current.length) groups.push(current);
  return groups;
}
