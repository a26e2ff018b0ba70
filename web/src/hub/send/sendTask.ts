import { forgetAuthMe } from "#/hub/account/authMe";
import { stopScopeWork } from "#/hub/caches/hooks";
import { authProfileId, hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch, appFetchLoad } from "#/hub/http";
import { resolveAccountIdentity } from "#/hub/identity";
import { hubPath } from "#/hub/path";
import { rememberedAliasNetwork } from "#/hub/status";
import { credentials } from "#/platform/credentials";
import { isNetworkScopedSendFailure, SendTaskError } from "./classify";
import { cachedSendIdentity, cacheSendIdentity, forgetSendIdentity, resolveAliasNetwork } from "./identity";
import { normalizeMetaLocalAttachments } from "./localAttachments";
import { dreqCreatedAt, createDashboardRequestId } from "./requestId";
import { clockOffsetFrom, recordSendTiming, type SendIdentitySource, type SendOutcome } from "./timing";

export const SEND_HEADERS_MS = 12000;
export const SEND_DEADLINE_MS = 15000;
export const HEADERS_TIMEOUT_TEXT = `Hub ${SEND_HEADERS_MS / 1000} 秒内没有响应`;
export const DEADLINE_TIMEOUT_TEXT = `Hub ${SEND_DEADLINE_MS / 1000} 秒内没有返回完整响应`;
export const NETWORK_REQUIRED = "network_required";

export type SendReply = Record<string, unknown> & { ok?: boolean; deduplicated?: boolean };
export type SendPriority = "normal" | "high" | "low" | string;

export interface SendTaskOptions {
  localAttachments?: unknown[];
  voiceTargetId?: string;
  // A conversation's first message sent from its starter view.
  starter?: boolean;
}

type NetworkIdPersister = (networkId: string, cfg: HubConfig) => unknown;
let persister: NetworkIdPersister | null = null;

export function setNetworkIdPersister(fn: NetworkIdPersister): () => void {
  persister = fn;
  return () => {
    if (persister === fn) persister = null;
  };
}

// The longest time after which the outcome of one send is known: its total
// bound and as much again.
const SEND_SETTLE_MARGIN_MS = 15000;
export const sendSettleBoundMs = (): number => SEND_SETTLE_MARGIN_MS + SEND_DEADLINE_MS;

const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

interface Send {
  alias: string;
  task: string;
  attachments?: unknown[];
  priority: SendPriority;
  requestId: string;
  options: SendTaskOptions;
}

async function findIdentity(cfg: HubConfig, explicitNetwork: string | undefined): Promise<SendIdentitySource> {
  const cached = cachedSendIdentity(cfg);
  let network = explicitNetwork || trimmed(cfg.networkId) || cached.networkId || "";
  let sender = trimmed(cfg.username) || cached.username || "";
  let source: SendIdentitySource = trimmed(cfg.networkId) && trimmed(cfg.username) ? "cfg" : "cache";
  if (network && !sender) {
    source = "background";
    void resolveAccountIdentity(cfg).then((found) => cacheSendIdentity(cfg, found));
  } else if (!network) {
    source = "lookup";
    const found = await resolveAccountIdentity(cfg);
    cacheSendIdentity(cfg, found);
    network = found.networkId ?? "";
    if (!sender) sender = found.username ?? "";
  }
  if (!explicitNetwork && network) cfg.networkId = network;
  if (sender) cfg.username = sender;
  return source;
}

async function attempt(cfg: HubConfig, send: Send, explicitNetwork?: string): Promise<SendReply> {
  const t0 = Date.now();
  const created = dreqCreatedAt(send.requestId);
  const load = appFetchLoad(t0);
  const identity = await findIdentity(cfg, explicitNetwork);
  const network = explicitNetwork || trimmed(cfg.networkId) || undefined;
  const sender = trimmed(cfg.username) || undefined;
  const sentAt = Date.now();
  const voice = trimmed(send.options.voiceTargetId);
  const local = normalizeMetaLocalAttachments(send.options.localAttachments ?? send.attachments);
  const meta: Record<string, unknown> = { source: send.options.starter ? "starter_cta" : "dashboard-chat", client_request_id: send.requestId };
  if (send.options.starter) meta.first_message = true;
  if (voice) meta.voice_target_id = voice;
  if (local.length) meta.local_attachments = local;
  const body: Record<string, unknown> = { alias: send.alias, task: send.task, priority: send.priority, network_id: network };
  if (sender) body.from = sender;
  body.meta = meta;
  if (send.attachments?.length) body.attachments = send.attachments;

  let outcome: SendOutcome = "error";
  let status: number | null = null;
  let headersAt: number | null = null;
  let bodyAt: number | null = null;
  let clockOffsetMs: number | null = null;
  let errorText: string | null = null;
  // Both bounds abort the same request: the flag tells which one fired.
  const controller = new AbortController();
  let fired: "headers" | "deadline" | null = null;
  let stop: (why: "headers" | "deadline") => void = () => {};
  const bounds = new Promise<never>((_, reject) => {
    stop = (why) => {
      if (fired) return;
      fired = why;
      controller.abort();
      reject(new DOMException("The operation was aborted.", "AbortError"));
    };
  });
  bounds.catch(() => {});
  const headersTimer = setTimeout(() => stop("headers"), SEND_HEADERS_MS);
  const deadlineTimer = setTimeout(() => stop("deadline"), SEND_DEADLINE_MS);
  try {
    const exchange = (async () => {
      const path = voice ? hubPath(["api", "voice", "tasks"]) : hubPath(["api", "task"]);
      const response = await appFetch(cfg.serverUrl + path, {
        method: "POST",
        headers: hubHeaders(cfg),
        body: JSON.stringify(body),
        signal: controller.signal,
      });
      clearTimeout(headersTimer);
      headersAt = Date.now();
      status = response.status;
      clockOffsetMs = clockOffsetFrom(response.headers.get("date"), sentAt, headersAt);
      const text = await response.text();
      let reply: SendReply | null = null;
      try {
        const parsed: unknown = JSON.parse(text);
        if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) reply = parsed as SendReply;
      } catch {
        // A body that is not JSON counts as none.
      }
      return { status: response.status, reply };
    })();
    exchange.catch(() => {});
    const answer = await Promise.race([exchange, bounds]);
    bodyAt = Date.now();
    const result = interpret(cfg, answer.status, answer.reply, network);
    outcome = "ok";
    return result;
  } catch (error) {
    if (fired === "headers" && headersAt === null) {
      outcome = "timeout";
      errorText = HEADERS_TIMEOUT_TEXT;
      throw new Error(HEADERS_TIMEOUT_TEXT);
    }
    if (fired === "deadline") {
      outcome = "timeout";
      errorText = DEADLINE_TIMEOUT_TEXT;
      throw new Error(DEADLINE_TIMEOUT_TEXT);
    }
    errorText = error instanceof Error ? error.message : String(error);
    throw error;
  } finally {
    clearTimeout(headersTimer);
    clearTimeout(deadlineTimer);
    const end = Date.now();
    recordSendTiming({
      at: t0,
      requestId: send.requestId,
      identity,
      sinceDreqMs: created === null ? null : t0 - created,
      identityMs: sentAt - t0,
      headersMs: headersAt === null ? null : headersAt - sentAt,
      bodyMs: headersAt === null || bodyAt === null ? null : bodyAt - headersAt,
      totalMs: end - t0,
      outcome,
      status,
      clockOffsetMs,
      inflightAtSend: load.inflight,
      requestsLastMinute: load.lastMinute,
      error: errorText,
    });
  }
}

function interpret(cfg: HubConfig, status: number, reply: SendReply | null, network: string | undefined): SendReply {
  const error = trimmed(reply?.error);
  if (status === 401) {
    credentials.reportProfileAuthResponse(401, authProfileId(cfg), error === "token_expired" ? "token_expired" : undefined, cfg.token);
  }
  if (status === 401 || status === 403) forgetSendIdentity(cfg);
  // The Hub already holds a task with this request id: the send arrived.
  if (status === 429 && error === "duplicate_send") return { ...reply, ok: true, deduplicated: true };
  // Queued for an agent that is offline: it is delivered when the agent returns.
  if (status === 202 && reply?.queued === true && error === "alias_offline") return { ...reply, ok: true };
  const code = error || undefined;
  if (status >= 200 && status < 300) {
    if (reply?.ok === true) return reply;
    throw new SendTaskError(error || "send failed", status, code, network);
  }
  throw new SendTaskError(`HTTP ${status} on /api/task${code ? ` (${code})` : ""}`, status, code, network);
}

export async function sendTask(
  cfg: HubConfig,
  alias: string,
  task: string,
  attachments?: unknown[],
  priority: SendPriority = "normal",
  requestId: string = createDashboardRequestId(),
  options: SendTaskOptions = {},
): Promise<SendReply> {
  const send: Send = { alias, task, attachments, priority, requestId, options };
  let first: unknown;
  try {
    return await attempt(cfg, send, rememberedAliasNetwork(alias));
  } catch (error) {
    if (!isNetworkScopedSendFailure(error)) throw error;
    first = error;
  }
  // The Hub says the agent is not in the network tried: look again, then try
  // where it lives, with the same request id so a repeat stays a duplicate.
  forgetSendIdentity(cfg);
  forgetAuthMe(cfg);
  const account = await resolveAccountIdentity(cfg);
  const aliasNetwork = await resolveAliasNetwork(cfg, alias);
  const failed = (first as SendTaskError).networkId ?? "";
  const candidates = [...new Set([trimmed(aliasNetwork), trimmed(account.networkId)])].filter((n) => n && n !== failed);
  if (!candidates.length) throw first;
  cacheSendIdentity(cfg, account);
  let last: unknown = first;
  for (const candidate of candidates.slice(0, 2)) {
    try {
      const reply = await attempt(cfg, send, candidate);
      const previous = trimmed(cfg.networkId);
      if (previous && previous !== candidate) stopScopeWork({ ...cfg, networkId: previous });
      cfg.networkId = candidate;
      try {
        void Promise.resolve(persister?.(candidate, cfg)).catch(() => {});
      } catch {
        // Saving the network is a convenience; the send has succeeded.
      }
      return reply;
    } catch (error) {
      if (!isNetworkScopedSendFailure(error)) throw error;
      last = error;
    }
  }
  throw last;
}

export async function sendTaskInCurrentNetwork(
  cfg: HubConfig,
  alias: string,
  task: string,
  requestId: string,
  voiceTargetId?: string,
): Promise<SendReply> {
  const network = trimmed(cfg.networkId);
  if (!network) throw new Error(NETWORK_REQUIRED);
  return attempt({ ...cfg }, { alias, task, priority: "normal", requestId, options: { voiceTargetId } }, network);
}
