// The window's unread store: one immutable snapshot, replaced whole on every
// change (React compares it by identity), and the listeners told after each
// replacement. Each window is its own page, so each has its own store.
import { useSyncExternalStore } from "react";
import type { MessagesBody } from "#/hub/messages";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { pageStorage, type KeyValueStore } from "#/platform/storage";
import { agentUnreadCounts, isReplyToUser, unackedIdsForAgent, type ReplyRow } from "./counts";
import { EMPTY_LEDGER, reduceUnread, type UnreadEvent, type UnreadLedger } from "./ledger";
import { hostSupervisorAliases } from "./nodeRoles";
import { advancedMark, loadWatermarks, replyMark, saveWatermarks, watermarkNow, type Watermarks } from "./watermarks";

export interface ChatLatest {
  at: number;
  text: string;
}

export interface UnreadSnapshot {
  readonly ledger: UnreadLedger;
  readonly serverBody: MessagesBody | null;
  readonly seenIds: ReadonlySet<string>;
  readonly replyRows: readonly ReplyRow[];
  readonly replyUsername: string;
  readonly replyProfileId: string | null;
  readonly replyWatermarks: Watermarks;
  readonly chatLatest: ReadonlyMap<string, ChatLatest>;
  readonly lastIngestAt: number;
  readonly userIngested: boolean;
  readonly inboxIngested: boolean;
}

export const EMPTY_UNREAD: UnreadSnapshot = {
  ledger: EMPTY_LEDGER,
  serverBody: null,
  seenIds: new Set(),
  replyRows: [],
  replyUsername: "",
  replyProfileId: null,
  replyWatermarks: {},
  chatLatest: new Map(),
  lastIngestAt: 0,
  userIngested: false,
  inboxIngested: false,
};

let snapshot: UnreadSnapshot = EMPTY_UNREAD;
// undefined: no profile bound yet (null is the account without a profile).
let boundProfile: string | null | undefined;
const listeners = new Set<() => void>();

// Marks are kept only inside the desktop shell.
const markStore = (): KeyValueStore | null => (isDesktopShell() ? pageStorage() : null);

export const getUnreadSnapshot = (): UnreadSnapshot => snapshot;

export function subscribeUnread(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function replaceUnreadSnapshot(next: UnreadSnapshot): void {
  if (next === snapshot) return;
  snapshot = next;
  for (const l of [...listeners]) l();
}

const change = (patch: Partial<UnreadSnapshot>) => replaceUnreadSnapshot({ ...snapshot, ...patch });

export const useUnread = (): UnreadSnapshot => useSyncExternalStore(subscribeUnread, getUnreadSnapshot);

export function dispatchUnread(event: UnreadEvent): void {
  const ledger = reduceUnread(snapshot.ledger, event);
  if (ledger !== snapshot.ledger) change({ ledger });
}

const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

// The person list's rows name their id and sender either way round,
// depending on the Hub's age.
const rowId = (m: Record<string, unknown>): unknown => (m.id !== undefined ? m.id : m.message_id);
const rowSender = (m: Record<string, unknown>): unknown => (m.from_alias !== undefined ? m.from_alias : m.from_session);

export function ingestUserMessagesBody(body: MessagesBody, now: number = Date.now()): void {
  let ledger = snapshot.ledger;
  let seenIds: Set<string> | null = null;
  for (const m of Array.isArray(body.messages) ? body.messages : []) {
    const id = rowId(m);
    const from = rowSender(m);
    if (!nonBlank(id) || !nonBlank(from) || snapshot.seenIds.has(id) || seenIds?.has(id)) continue;
    seenIds ??= new Set(snapshot.seenIds);
    seenIds.add(id);
    ledger = reduceUnread(ledger, { type: "message_arrived", agent: from.trim() });
  }
  change({ serverBody: body, ledger, seenIds: seenIds ?? snapshot.seenIds, lastIngestAt: now, userIngested: true });
}

export function ingestInboxMessagesBody(body: MessagesBody, username: string, now: number = Date.now()): void {
  const rows = Array.isArray(body.messages) ? (body.messages as ReplyRow[]) : [];
  change({ replyRows: rows, replyUsername: username, lastIngestAt: now, inboxIngested: true });
}

export function bindUnreadProfile(profileId: string | null): void {
  const same = boundProfile !== undefined && boundProfile === profileId;
  if (same && (profileId !== null || snapshot.replyRows.length === 0)) return;
  const marks = loadWatermarks(profileId, markStore());
  const fresh: Partial<UnreadSnapshot> = same
    ? {}
    : { ledger: { ...EMPTY_LEDGER, foreground: snapshot.ledger.foreground }, serverBody: null, seenIds: new Set(), chatLatest: new Map(), userIngested: false };
  boundProfile = profileId;
  change({ ...fresh, replyRows: [], replyProfileId: profileId, replyWatermarks: marks, inboxIngested: false });
}

export function markAgentRepliesSeen(alias: string, now: number = Date.now()): void {
  let newest: string | null = null;
  for (const row of snapshot.replyRows) {
    if (row.from_alias !== alias || !isReplyToUser(row, snapshot.replyUsername)) continue;
    const at = replyMark(row.created_at);
    if (at && (!newest || at > newest)) newest = at;
  }
  const current = Object.hasOwn(snapshot.replyWatermarks, alias) ? snapshot.replyWatermarks[alias] : undefined;
  const next = advancedMark(current, newest, watermarkNow(now));
  if (next === null) return;
  const marks = { ...snapshot.replyWatermarks, [alias]: next };
  change({ replyWatermarks: marks });
  saveWatermarks(snapshot.replyProfileId, marks, markStore());
}

export function markAgentReadLocally(alias: string): void {
  dispatchUnread({ type: "marked_read", agent: alias });
  markAgentRepliesSeen(alias);
}

export function markAgentServerUnreadCleared(alias: string): void {
  const body = snapshot.serverBody;
  const map = body?.unread_by_agent;
  if (!body || typeof map !== "object" || map === null || !Object.hasOwn(map, alias)) return;
  const old = map[alias];
  if (old === 0) return;
  const next: MessagesBody = { ...body, unread_by_agent: { ...map, [alias]: 0 } };
  if (typeof body.unread_total === "number" && typeof old === "number" && Number.isFinite(old)) {
    next.unread_total = Math.max(0, body.unread_total - old);
  }
  change({ serverBody: next });
}

export function recordChatLatestActivity(agent: string, latest: ChatLatest, key?: string): void {
  if (!agent) return;
  const entry = `${(key ?? "").trim()}\u0000${agent}`;
  const stored = snapshot.chatLatest.get(entry);
  if (!(latest.at > 0)) return;
  const replaces = !stored || latest.at > stored.at || (latest.at === stored.at && latest.text !== "" && latest.text !== stored.text);
  if (!replaces) return;
  const chatLatest = new Map(snapshot.chatLatest);
  chatLatest.set(entry, { at: latest.at, text: latest.text });
  change({ chatLatest });
}

export const currentAgentUnreadCounts = (s: UnreadSnapshot = snapshot): Record<string, number> => agentUnreadCounts(s, hostSupervisorAliases());
export const currentUnackedIdsForAgent = (alias: string, s: UnreadSnapshot = snapshot): string[] => unackedIdsForAgent(s, alias);

// Tests start every case from an empty, unbound store.
export function resetUnreadStoreForTests(): void {
  snapshot = EMPTY_UNREAD;
  boundProfile = undefined;
  listeners.clear();
}
