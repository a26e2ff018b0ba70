import { hubHeaders, type HubConfig } from "./config";
import { appFetch } from "./http";
import { hubPath, type QueryValue } from "./path";
import { ABORT_TIMER_MS, runWithAbortTimer } from "./timers";

export interface Person {
  user_id: string;
  username?: string;
  display_name?: string;
  online?: boolean;
  last_seen_at?: string;
  [field: string]: unknown;
}

export interface DmThread {
  other_user_id: string;
  unread?: number;
  last_at?: string;
  [field: string]: unknown;
}

export interface DmMessage {
  message_id: string;
  created_at?: string;
  direction?: string;
  acked?: boolean | number;
  pending?: boolean;
  meta_json?: string;
  [field: string]: unknown;
}

export interface OutgoingAttachment {
  file_id: string;
  name?: string;
  mime?: string;
  size?: number;
}

type Reply = Record<string, unknown>;

export interface ConversationAnswer {
  status: number;
  reply: Reply;
}

// Absent and empty values are left out of the query.
export function compactQuery(query: Record<string, QueryValue>): Record<string, QueryValue> {
  const out: Record<string, QueryValue> = {};
  for (const [key, value] of Object.entries(query)) if (value !== undefined && value !== null && value !== "") out[key] = value;
  return out;
}

// One JSON call of the conversation endpoints; a body that is not JSON
// counts as empty, so only the status speaks for it.
export async function conversationCall(cfg: HubConfig, method: string, path: string, body?: object): Promise<ConversationAnswer> {
  return runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
    const init: RequestInit = { method, headers: hubHeaders(cfg), signal };
    if (body !== undefined) init.body = JSON.stringify(body);
    const response = await appFetch(cfg.serverUrl + path, init);
    const text = await response.text();
    let reply: Reply = {};
    try {
      const parsed: unknown = JSON.parse(text);
      if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) reply = parsed as Reply;
    } catch {
      // Stays empty.
    }
    return { status: response.status, reply };
  });
}

export const answerFailed = ({ status, reply }: ConversationAnswer) => status < 200 || status >= 300 || reply.ok === false;

async function dmCall(cfg: HubConfig, method: string, path: string, body?: object): Promise<Reply> {
  const answer = await conversationCall(cfg, method, path, body);
  if (answerFailed(answer)) {
    const code = answer.reply.error;
    throw new Error(typeof code === "string" && code ? code : `HTTP ${answer.status}`);
  }
  return answer.reply;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

// The rows of a Hub list. The models read fields of every row, so an entry
// that is not an object (or lacks what `valid` asks for) is dropped here
// rather than breaking the whole list later.
export function rowsOf<T>(value: unknown, valid: (row: Record<string, unknown>) => boolean = () => true): T[] {
  return Array.isArray(value) ? (value.filter((row) => isRecord(row) && valid(row)) as T[]) : [];
}

// People and members are keyed by their user id everywhere.
export const hasUserId = (row: Record<string, unknown>) => typeof row.user_id === "string" && row.user_id !== "";

export async function fetchHumans(cfg: HubConfig, networkId: string): Promise<Person[]> {
  return rowsOf<Person>((await dmCall(cfg, "GET", hubPath(["api", "networks", networkId, "humans"]))).humans, hasUserId);
}

export const dmThreadsPath = (networkId: string) => hubPath(["api", "dm", "threads"], compactQuery({ network_id: networkId }));

export async function fetchDmThreads(cfg: HubConfig, networkId: string): Promise<DmThread[]> {
  return rowsOf<DmThread>((await dmCall(cfg, "GET", dmThreadsPath(networkId))).threads);
}

export async function fetchDmMessages(cfg: HubConfig, networkId: string, withUserId: string, before?: string, limit = 50): Promise<DmMessage[]> {
  const path = hubPath(["api", "dm"], compactQuery({ network_id: networkId, with: withUserId, limit, before }));
  return rowsOf<DmMessage>((await dmCall(cfg, "GET", path)).messages);
}

// Every direct or group message carries one, so that a repeated send is
// recognised by the Hub instead of arriving twice.
export function newClientRequestId(now: number = Date.now(), random: number = Math.random()): string {
  return `dmc_${now.toString(36)}_${Math.floor(1e9 * random).toString(36)}`;
}

export function attachmentList(attachments: readonly OutgoingAttachment[] | undefined): Array<Record<string, unknown>> {
  return (attachments ?? []).map((a) => {
    const entry: Record<string, unknown> = { type: "file", file_id: a.file_id };
    if (a.name) entry.name = a.name;
    if (a.mime) entry.mime = a.mime;
    if (typeof a.size === "number") entry.size = a.size;
    return entry;
  });
}

export interface DmSendInput {
  networkId: string;
  toUserId: string;
  message: string;
  attachments?: readonly OutgoingAttachment[];
  clientRequestId: string;
}

export function dmSendBody(input: DmSendInput): Record<string, unknown> {
  const body: Record<string, unknown> = { network_id: input.networkId, to_user_id: input.toUserId, message: input.message };
  if (input.attachments && input.attachments.length > 0) body.attachments = attachmentList(input.attachments);
  body.client_request_id = input.clientRequestId;
  return body;
}

export const sendDm = (cfg: HubConfig, body: Record<string, unknown>) => dmCall(cfg, "POST", hubPath(["api", "dm"]), body);
