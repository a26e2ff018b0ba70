import { hubHeaders, type HubConfig } from "./config";
import { appFetch } from "./http";
import { hubPath } from "./path";
import { hubRead } from "./request";
import { ABORT_TIMER_MS, runWithAbortTimer } from "./timers";

export const INBOX_LIMIT = 300;
export const INBOX_WINDOW_MS = 604800000;
export const INBOX_RESYNC_MS = 600000;
export const INBOX_OVERLAP_MS = 60000;
export const USER_WINDOW_FULL = 200;
export const USER_WINDOW_POLL = 50;
export const USER_WINDOW_RESYNC_MS = 600000;
export const DUE_REMINDER_KIND = "task_due";
export const DUE_REMINDER_SENDER = "任务提醒";
export const HUMAN_DM_KIND = "human_dm";
const ACK_MAX_IDS = 500;

export interface MessageRow {
  id?: string;
  message_id?: string;
  created_at?: string;
  kind?: string;
  from?: string;
  from_session?: string;
  acked?: boolean | number;
  meta?: unknown;
  [field: string]: unknown;
}

export interface MessagesBody {
  ok?: boolean;
  messages?: MessageRow[];
  unread?: number;
  pending_count?: number;
  unread_total?: number;
  unread_by_agent?: Record<string, number>;
  [field: string]: unknown;
}

export function hubTs(value: unknown): string | null {
  if (typeof value !== "string" || value === "") return null;
  return value.replace("T", " ").slice(0, 19);
}

const formatTs = (ms: number) => new Date(ms).toISOString().replace("T", " ").slice(0, 19);

function shiftTs(ts: string, ms: number): string {
  const parsed = Date.parse(ts.replace(" ", "T") + "Z");
  return Number.isNaN(parsed) ? ts : formatTs(parsed + ms);
}

export const replyUnreadSince = (now: number): string => formatTs(now - INBOX_WINDOW_MS);

export function fetchMessages(cfg: HubConfig, limit: number, since?: string): Promise<MessagesBody> {
  return hubRead<MessagesBody>(cfg, hubPath(["api", "messages"], { limit, since }));
}

export function userMessagesPath(limit: number, networkId?: string): string {
  const id = networkId?.trim();
  return hubPath(["api", "messages"], { scope: "user", limit: Math.max(1, Math.floor(limit)), network_id: id || undefined });
}

interface WindowCache {
  key: string;
  rows: MessageRow[];
  fullAt: number;
}

const cacheKey = (cfg: HubConfig) => [cfg.serverUrl, cfg.token, cfg.networkId ?? ""].join("\u0000");
const desc = (a: string, b: string) => (a < b ? 1 : a > b ? -1 : 0);

let inbox: WindowCache | null = null;

// Newest first; equal times by id descending.
function sortRows(rows: MessageRow[], idField: "id" | "message_id"): MessageRow[] {
  return rows.sort(
    (a, b) => desc(hubTs(a.created_at) ?? "", hubTs(b.created_at) ?? "") || desc(String(a[idField] ?? ""), String(b[idField] ?? "")),
  );
}

export async function fetchReplyInbox(cfg: HubConfig, now: number = Date.now()): Promise<MessagesBody> {
  const key = cacheKey(cfg);
  const cached = inbox?.key === key ? inbox : null;
  const cursor = cached ? cached.rows.map((r) => hubTs(r.created_at)).reduce<string | null>((m, t) => (t && (!m || t > m) ? t : m), null) : null;
  const full = !cached || !cursor || now - cached.fullAt >= INBOX_RESYNC_MS;
  const since = full ? replyUnreadSince(now) : shiftTs(cursor as string, -INBOX_OVERLAP_MS);
  const body = await fetchMessages(cfg, INBOX_LIMIT, since);
  const received = Array.isArray(body.messages) ? body.messages : [];
  if (full || !cached) {
    inbox = { key, rows: received, fullAt: now };
  } else {
    const oldest = replyUnreadSince(now);
    const byId = new Map<string, MessageRow>();
    for (const row of [...cached.rows, ...received]) {
      if (typeof row.id !== "string" || row.id === "") continue;
      const ts = hubTs(row.created_at);
      if (!ts || ts < oldest) continue;
      byId.set(row.id, row);
    }
    inbox = { key, rows: sortRows([...byId.values()], "id").slice(0, INBOX_LIMIT), fullAt: cached.fullAt };
  }
  return { ...body, messages: inbox.rows };
}

let userWindow: WindowCache | null = null;

async function readUserWindow(cfg: HubConfig, now: number): Promise<MessagesBody> {
  const key = cacheKey(cfg);
  const cached = userWindow?.key === key && now - userWindow.fullAt < USER_WINDOW_RESYNC_MS ? userWindow : null;
  if (cached) {
    const body = await hubRead<MessagesBody>(cfg, userMessagesPath(USER_WINDOW_POLL, cfg.networkId));
    const rows = Array.isArray(body.messages) ? body.messages : [];
    const known = new Set(cached.rows.map((r) => r.message_id));
    if (rows.length < USER_WINDOW_POLL || rows.some((r) => known.has(r.message_id))) {
      const byId = new Map<string, MessageRow>();
      for (const row of [...cached.rows, ...rows]) byId.set(String(row.message_id ?? ""), row);
      userWindow = { key, rows: sortRows([...byId.values()], "message_id").slice(0, USER_WINDOW_FULL), fullAt: cached.fullAt };
      return { ...body, messages: userWindow.rows };
    }
  }
  const body = await hubRead<MessagesBody>(cfg, userMessagesPath(USER_WINDOW_FULL, cfg.networkId));
  userWindow = { key, rows: Array.isArray(body.messages) ? body.messages : [], fullAt: now };
  return { ...body, messages: userWindow.rows };
}

export function forgetMessageWindows(): void {
  inbox = null;
  userWindow = null;
}

export const isSystemNoticeRow = (row: MessageRow) => row.kind === DUE_REMINDER_KIND && row.from_session === DUE_REMINDER_SENDER;
export const isSystemNotice = (notice: { kind?: string; from?: string }) => notice.kind === DUE_REMINDER_KIND && notice.from === DUE_REMINDER_SENDER;
export const isDueReminderNotice = (notice: { kind?: string }) => notice.kind === DUE_REMINDER_KIND;

const knownHumans = new Set<string>();
export function noteHumanUsernames(names: Iterable<string>): void {
  for (const n of names) if (typeof n === "string" && n) knownHumans.add(n);
}
export const knownHumanUsernames = (): ReadonlySet<string> => knownHumans;
export const isHumanDmNotice = (notice: { kind?: string }) => notice.kind === HUMAN_DM_KIND;

const reduceBy = (value: unknown, by: number) => (typeof value === "number" ? Math.max(0, value - by) : value);

function withoutRows(body: MessagesBody, dropped: MessageRow[], senders: string[], fromMap: number): MessagesBody {
  const drop = new Set(dropped);
  const unacked = dropped.filter((r) => !r.acked).length;
  const d = Math.max(unacked, fromMap);
  const out: MessagesBody = { ...body, messages: (body.messages as MessageRow[]).filter((r) => !drop.has(r)) };
  if (body.unread_by_agent && typeof body.unread_by_agent === "object") {
    const map = { ...body.unread_by_agent };
    for (const s of senders) delete map[s];
    out.unread_by_agent = map;
  }
  out.unread = reduceBy(body.unread, d) as number | undefined;
  out.pending_count = reduceBy(body.pending_count, d) as number | undefined;
  out.unread_total = reduceBy(body.unread_total, fromMap) as number | undefined;
  for (const k of ["unread", "pending_count", "unread_total"] as const) if (out[k] === undefined) delete out[k];
  return out;
}

const countOf = (map: unknown, name: string) => {
  const v = (map as Record<string, unknown> | undefined)?.[name];
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
};

export function splitSystemNotices(body: MessagesBody): { body: MessagesBody; systemRows: MessageRow[] } {
  if (!Array.isArray(body.messages)) return { body, systemRows: [] };
  const s = body.messages.filter(isSystemNoticeRow);
  const f = countOf(body.unread_by_agent, DUE_REMINDER_SENDER);
  if (s.length === 0 && f === 0) return { body, systemRows: [] };
  return { body: withoutRows(body, s, [DUE_REMINDER_SENDER], f), systemRows: s };
}

export const stripSystemNotices = (body: MessagesBody): MessagesBody => splitSystemNotices(body).body;

export function stripHumanDms(body: MessagesBody, names: Iterable<string> = knownHumans): MessagesBody {
  if (!Array.isArray(body.messages)) return body;
  const rows = body.messages.filter((r) => r.kind === HUMAN_DM_KIND);
  const senders = new Set(names);
  for (const r of rows) if (typeof r.from_session === "string") senders.add(r.from_session);
  const u = [...senders].reduce((sum, s) => sum + countOf(body.unread_by_agent, s), 0);
  if (rows.length === 0 && u === 0) return body;
  return withoutRows(body, rows, [...senders], u);
}

export async function fetchUserMessagesWithSystemRows(cfg: HubConfig, limit: number) {
  const body = await hubRead<MessagesBody>(cfg, userMessagesPath(limit, cfg.networkId));
  return splitSystemNotices(stripHumanDms(body));
}

export async function fetchUserMessages(cfg: HubConfig, limit: number): Promise<MessagesBody> {
  return (await fetchUserMessagesWithSystemRows(cfg, limit)).body;
}

export async function fetchChatUserMessages(cfg: HubConfig, now: number = Date.now()): Promise<MessagesBody> {
  return stripSystemNotices(stripHumanDms(await readUserWindow(cfg, now)));
}

export function readServerUnreadByAgent(body: MessagesBody): Record<string, number> | null {
  const map = body.unread_by_agent;
  if (typeof map !== "object" || map === null || Array.isArray(map)) return null;
  const out: Record<string, number> = {};
  for (const [k, v] of Object.entries(map)) if (typeof v === "number" && Number.isFinite(v) && v > 0) out[k] = Math.floor(v);
  return out;
}

export function readServerUnread(body: MessagesBody): number | null {
  for (const v of [body.unread, body.pending_count]) if (typeof v === "number" && Number.isFinite(v) && v >= 0) return Math.floor(v);
  return null;
}

export function resolveUnread(server: number | null, local: unknown): number {
  if (server !== null) return server;
  return typeof local === "number" && Number.isFinite(local) && local > 0 ? Math.floor(local) : 0;
}

export function noticeAckIds(notice: { messageId?: string; kind?: string; from?: string }, action: string): string[] {
  if (!notice.messageId) return [];
  if (isSystemNotice(notice) || (action === "opened" && isDueReminderNotice(notice))) return [notice.messageId];
  return [];
}

async function postAck(cfg: HubConfig, body: object): Promise<{ status: number; text: string }> {
  return runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
    const response = await appFetch(cfg.serverUrl + hubPath(["api", "messages", "ack"]), {
      method: "POST",
      headers: hubHeaders(cfg),
      body: JSON.stringify(body),
      signal,
    });
    return { status: response.status, text: await response.text() };
  });
}

export async function ackUserMessages(cfg: HubConfig, messageIds: string[]): Promise<number> {
  if (messageIds.length === 0) return 0;
  const { status, text } = await postAck(cfg, { message_ids: messageIds.slice(0, ACK_MAX_IDS) });
  if (status < 200 || status >= 300) throw new Error(`ack failed: HTTP ${status}`);
  const acked = (JSON.parse(text) as { acked?: unknown }).acked;
  return typeof acked === "number" ? acked : 0;
}

export async function ackAgentMessages(cfg: HubConfig, agent: string): Promise<{ supported: boolean; acked: number }> {
  if (!agent) return { supported: false, acked: 0 };
  const { status, text } = await postAck(cfg, { agent });
  if (status === 400) return { supported: false, acked: 0 };
  if (status < 200 || status >= 300) throw new Error(`ack failed: HTTP ${status}`);
  const reply = JSON.parse(text) as { ok?: unknown; scope?: unknown; acked?: unknown };
  const acked = typeof reply.acked === "number" ? reply.acked : 0;
  return { supported: reply.ok === true && reply.scope === "agent", acked };
}
