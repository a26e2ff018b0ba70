// The model providers an OpenCode V2 node keeps for itself, managed through
// the Hub: each operation is one request the Hub relays to the node, posted
// once and then long-polled by its request id until the node answers.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import type { HubNode } from "#/hub/nodes/cache";
import { hubPath } from "#/hub/path";
import type { HubProvider } from "#/hub/providers/records";
import { providerFetch as defaultProviderFetch } from "#/hub/providers/transport";
import { stoppableSleep, withAbortTimer } from "#/hub/timers";
import { t } from "#/i18n/translate";
import { redactSecrets } from "#/platform/redact";
import "./opencodeV2ProviderTexts";

export const OPENCODE_V2_PROVIDER_WAIT_MS = 10000;
export const OPENCODE_V2_PROVIDER_MAX_WAIT_MS = 65000;
// A long poll may be held by the Hub for its whole wait; the request is
// given up only well after that, never at the transport's default.
const REQUEST_MARGIN_MS = 5000;
const FAST_REPLY_MS = 150;
const FAST_REPLY_WAIT_MS = 250;
const NETWORK_RETRY_MS = 400;
const TRANSIENT_RETRY_MS = 500;

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export type ProviderReply =
  | { kind: "result"; requestId: string; status: string; doc: Doc }
  | { kind: "unsupported" }
  | { kind: "error"; error: string }
  | { kind: "transient"; error: string };

const GENERIC_NOT_FOUND = new Set(["not found", "not_found"]);

// One Hub answer, read from its raw text: an old Hub without the route, or a
// node without the feature, is "unsupported"; a named refusal is an error.
export function classifyProviderReply(status: number, body: string): ProviderReply {
  let doc: unknown;
  try {
    doc = JSON.parse(body);
  } catch {
    doc = undefined;
  }
  const error = isObject(doc) ? text(doc.error) : "";
  if (status === 404 || status === 405 || status === 501) {
    return error && !GENERIC_NOT_FOUND.has(error.toLowerCase()) ? { kind: "error", error } : { kind: "unsupported" };
  }
  if (status === 401 || status === 403) return { kind: "error", error: error || `HTTP ${status}` };
  if (status === 429 || status >= 500) return { kind: "transient", error: error || `HTTP ${status}` };
  if (!isObject(doc)) return { kind: "unsupported" };
  if (doc.ok === false) return { kind: "error", error: error || text(doc.message) || `HTTP ${status}` };
  if (status >= 200 && status < 300 && doc.ok === true && text(doc.request_id) && typeof doc.status === "string") {
    return { kind: "result", requestId: text(doc.request_id), status: doc.status, doc };
  }
  return { kind: "unsupported" };
}

export type ProviderCallResult =
  | { ok: true; requestId: string; result: unknown; executorNodeId: string | null }
  | { ok: false; error: string; code?: string; unsupported?: boolean; aborted?: boolean };

export interface ProviderExchange {
  status: number;
  text: string;
}

export interface ProviderRunnerDeps {
  // The operation itself; it carries keys, so it is never re-sent.
  post: (waitMs: number) => Promise<ProviderExchange>;
  poll: (requestId: string, waitMs: number) => Promise<ProviderExchange>;
  sleep: (ms: number, signal?: AbortSignal) => Promise<void>;
  now: () => number;
}

export const longPollWait = (leftMs: number): number => Math.max(1000, Math.min(OPENCODE_V2_PROVIDER_WAIT_MS, leftMs));

const PENDING = new Set(["pending", "in_progress", "pulled"]);

const clean = (message: string): string => redactSecrets(message);

class Aborted extends Error {}

// One operation from its post to a final status. Only the waits between
// polls are cut by the signal: a request already in flight is answered.
export class ProviderRequestRunner {
  constructor(private readonly deps: ProviderRunnerDeps) {}

  async run(signal?: AbortSignal): Promise<ProviderCallResult> {
    const started = this.deps.now();
    try {
      let reply: ProviderReply;
      let sentAt = this.deps.now();
      try {
        const first = await this.deps.post(longPollWait(OPENCODE_V2_PROVIDER_MAX_WAIT_MS));
        reply = classifyProviderReply(first.status, first.text);
      } catch {
        return { ok: false, error: t("opencodeV2Provider.networkFailed") };
      }
      if (reply.kind === "transient") return { ok: false, error: t("opencodeV2Provider.transient", { error: clean(reply.error) }) };
      if (reply.kind !== "result") return this.failure(reply);
      const requestId = reply.requestId;
      for (;;) {
        if (reply.kind === "result") {
          if (reply.requestId !== requestId) return { ok: false, error: t("opencodeV2Provider.idMismatch") };
          const done = this.finalStatus(reply);
          if (done) return done;
          if (this.deps.now() - sentAt < FAST_REPLY_MS) await this.wait(FAST_REPLY_WAIT_MS, signal);
        } else if (reply.kind === "transient") {
          await this.wait(TRANSIENT_RETRY_MS, signal);
        } else {
          return this.failure(reply);
        }
        const left = OPENCODE_V2_PROVIDER_MAX_WAIT_MS - (this.deps.now() - started);
        if (left <= 0) return { ok: false, error: t("opencodeV2Provider.timeout"), code: "timeout" };
        sentAt = this.deps.now();
        try {
          const next = await this.deps.poll(requestId, longPollWait(left));
          reply = classifyProviderReply(next.status, next.text);
        } catch {
          await this.wait(NETWORK_RETRY_MS, signal);
          reply = { kind: "result", requestId, status: "pending", doc: {} };
          // The retry waited already; do not add the fast-reply wait to it.
          sentAt = -Infinity;
        }
      }
    } catch (error) {
      if (error instanceof Aborted) return { ok: false, error: "aborted", aborted: true };
      throw error;
    }
  }

  private async wait(ms: number, signal?: AbortSignal): Promise<void> {
    if (signal?.aborted) throw new Aborted();
    await this.deps.sleep(ms, signal);
    if (signal?.aborted) throw new Aborted();
  }

  private failure(reply: ProviderReply): ProviderCallResult {
    if (reply.kind === "unsupported") return { ok: false, unsupported: true, error: t("opencodeV2Provider.unsupported") };
    const error = reply.kind === "error" || reply.kind === "transient" ? reply.error : "";
    return { ok: false, code: error, error: operationError(error) };
  }

  private finalStatus(reply: Extract<ProviderReply, { kind: "result" }>): ProviderCallResult | null {
    const { status, doc } = reply;
    if (PENDING.has(status)) return null;
    if (status === "succeeded") {
      return { ok: true, requestId: reply.requestId, result: doc.result ?? null, executorNodeId: text(doc.executor_node_id) || null };
    }
    const code = text(doc.error);
    const message = text(doc.message);
    if (status === "expired") return { ok: false, code: code || "expired", error: clean(message || t("opencodeV2Provider.expired")) };
    if (status === "failed") return { ok: false, code: code || "failed", error: clean(message || code || t("opencodeV2Provider.failed")) };
    return { ok: false, code: "unknown_status", error: t("opencodeV2Provider.unknownStatus", { status: clean(status) }) };
  }
}

// A refusal shown to the user ends with the Hub's own words when it gave any.
export function operationError(error: string): string {
  const message = clean(error.trim());
  if (error === "secret_ref_requires_admin" || error === "provider_admin_required") return t("opencodeV2Provider.vaultNeedsAdmin");
  return message || t("opencodeV2Provider.genericFailure");
}

export interface ProviderCallOptions {
  signal?: AbortSignal;
  deps?: Partial<ProviderRunnerDeps> & {
    providerFetch?: (url: string, init: RequestInit & { timeoutMs?: number }, noRedirect: boolean) => Promise<Response>;
    appFetch?: (url: string, init: RequestInit & { timeoutMs?: number }) => Promise<Response>;
  };
}

export const defaultSleep = (ms: number, signal?: AbortSignal): Promise<void> => stoppableSleep(ms, signal);

function providerUrl(cfg: HubConfig, nodeId: string, requestId: string | null, waitMs: number): string {
  const segments = ["api", "nodes", nodeId, "opencode-v2", "provider"];
  if (requestId !== null) segments.push(requestId);
  const query: Record<string, string | number> = { wait_ms: waitMs };
  if (cfg.networkId) query.network_id = cfg.networkId;
  return cfg.serverUrl.replace(/\/+$/, "") + hubPath(segments, query);
}

async function exchange(send: (signal: AbortSignal, timeoutMs: number) => Promise<Response>, waitMs: number): Promise<ProviderExchange> {
  const timeoutMs = waitMs + REQUEST_MARGIN_MS;
  const timer = withAbortTimer(timeoutMs);
  try {
    const response = await send(timer.signal, timeoutMs);
    return { status: response.status, text: await response.text() };
  } finally {
    timer.done();
  }
}

// The operation is posted without following redirects: a key in its body
// must never be re-sent to another address.
export function callOpenCodeV2Provider(cfg: HubConfig, nodeId: string, body: Doc, options: ProviderCallOptions = {}): Promise<ProviderCallResult> {
  const deps = options.deps ?? {};
  const post = deps.providerFetch ?? defaultProviderFetch;
  const get = deps.appFetch ?? ((url: string, init: RequestInit) => appFetch(url, init));
  const runner = new ProviderRequestRunner({
    post:
      deps.post ??
      ((waitMs) =>
        exchange(
          (signal, timeoutMs) => post(providerUrl(cfg, nodeId, null, waitMs), { method: "POST", headers: hubHeaders(cfg), body: JSON.stringify(body), signal, timeoutMs } as RequestInit, true),
          waitMs,
        )),
    poll: deps.poll ?? ((requestId, waitMs) => pollOpenCodeV2ProviderRequest(cfg, nodeId, requestId, waitMs, get)),
    sleep: deps.sleep ?? defaultSleep,
    now: deps.now ?? (() => Date.now()),
  });
  return runner.run(options.signal);
}

export function pollOpenCodeV2ProviderRequest(
  cfg: HubConfig,
  nodeId: string,
  requestId: string,
  waitMs: number = OPENCODE_V2_PROVIDER_WAIT_MS,
  get: (url: string, init: RequestInit & { timeoutMs?: number }) => Promise<Response> = (url, init) => appFetch(url, init),
): Promise<ProviderExchange> {
  return exchange(
    (signal, timeoutMs) => get(providerUrl(cfg, nodeId, requestId, waitMs), { method: "GET", headers: hubHeaders(cfg), signal, timeoutMs } as RequestInit),
    waitMs,
  );
}

// ---- operations ----

type Call = (body: Doc) => Promise<ProviderCallResult>;
const on = (cfg: HubConfig, nodeId: string, options?: ProviderCallOptions): Call => (body) => callOpenCodeV2Provider(cfg, nodeId, body, options);

export const listOpenCodeV2Integrations = (cfg: HubConfig, nodeId: string, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ op: "list_integrations" });
export const getOpenCodeV2Integration = (cfg: HubConfig, nodeId: string, integrationID: string, o?: ProviderCallOptions) =>
  on(cfg, nodeId, o)({ op: "get_integration", integrationID });
export const connectOpenCodeV2Key = (cfg: HubConfig, nodeId: string, payload: ConnectKeyPayload, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ op: "connect_key", ...payload });
export const startOpenCodeV2OAuth = (cfg: HubConfig, nodeId: string, args: Doc, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ ...args, op: "oauth_start" });
export const pollOpenCodeV2OAuthStatus = (cfg: HubConfig, nodeId: string, args: Doc, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ ...args, op: "oauth_status" });
export const completeOpenCodeV2OAuth = (cfg: HubConfig, nodeId: string, args: Doc, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ ...args, op: "oauth_complete" });
export const cancelOpenCodeV2OAuth = (cfg: HubConfig, nodeId: string, args: Doc, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ ...args, op: "oauth_cancel" });
export const startOpenCodeV2Command = (cfg: HubConfig, nodeId: string, args: Doc, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ ...args, op: "command_start" });
export const pollOpenCodeV2CommandStatus = (cfg: HubConfig, nodeId: string, args: Doc, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ ...args, op: "command_status" });
export const cancelOpenCodeV2Command = (cfg: HubConfig, nodeId: string, args: Doc, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ ...args, op: "command_cancel" });
export const listOpenCodeV2Credentials = (cfg: HubConfig, nodeId: string, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ op: "list_credentials" });
export const renameOpenCodeV2Credential = (cfg: HubConfig, nodeId: string, credentialID: string, label: string, o?: ProviderCallOptions) =>
  on(cfg, nodeId, o)({ op: "rename_credential", credentialID, label });
export const activateOpenCodeV2Credential = (cfg: HubConfig, nodeId: string, credentialID: string, o?: ProviderCallOptions) =>
  on(cfg, nodeId, o)({ op: "activate_credential", credentialID });
export const deleteOpenCodeV2Credential = (cfg: HubConfig, nodeId: string, credentialID: string, o?: ProviderCallOptions) =>
  on(cfg, nodeId, o)({ op: "delete_credential", credentialID });
export const listOpenCodeV2CustomProviders = (cfg: HubConfig, nodeId: string, o?: ProviderCallOptions) => on(cfg, nodeId, o)({ op: "list_custom_providers" });
export const upsertOpenCodeV2CustomProvider = (cfg: HubConfig, nodeId: string, provider: Doc, o?: ProviderCallOptions) =>
  on(cfg, nodeId, o)({ ...provider, op: "upsert_custom_provider" });
export const deleteOpenCodeV2CustomProvider = (cfg: HubConfig, nodeId: string, providerID: string, model?: string, o?: ProviderCallOptions) =>
  on(cfg, nodeId, o)(model ? { op: "delete_custom_provider", providerID, model } : { op: "delete_custom_provider", providerID });
export const applyHubProviderToOpenCodeV2 = (cfg: HubConfig, nodeId: string, request: { hubProviderId: string; model?: string }, o?: ProviderCallOptions) =>
  on(cfg, nodeId, o)(request.model ? { op: "apply_hub_provider", hubProviderId: request.hubProviderId, model: request.model } : { op: "apply_hub_provider", hubProviderId: request.hubProviderId });

export interface ConnectKeyPayload {
  integrationID: string;
  secretKeyRef?: string;
  key?: string;
  answer?: Record<string, unknown>;
  label?: string;
}

export type ConnectKeyDraft = {
  integrationID: string;
  source: "manual" | "vault";
  key: string;
  secretKeyRef: string;
  answer?: Record<string, unknown>;
  label?: string;
};

// The body of a key connection, or the text that says what is missing.
export function buildConnectKeyPayload(draft: ConnectKeyDraft): { ok: true; payload: ConnectKeyPayload } | { ok: false; error: string } {
  const integrationID = draft.integrationID.trim();
  if (!integrationID) return { ok: false, error: t("opencodeV2Provider.pickProvider") };
  const payload: ConnectKeyPayload = { integrationID };
  if (draft.source === "vault") {
    if (!draft.secretKeyRef.trim()) return { ok: false, error: t("opencodeV2Provider.pickVaultKey") };
    payload.secretKeyRef = draft.secretKeyRef.trim();
  } else {
    if (!draft.key.trim()) return { ok: false, error: t("opencodeV2Provider.enterKey") };
    payload.key = draft.key.trim();
  }
  if (draft.answer && Object.keys(draft.answer).length > 0) payload.answer = draft.answer;
  const label = draft.label?.trim();
  if (label) payload.label = label;
  return { ok: true, payload };
}

// ---- nodes a Hub provider can be applied to ----

const field = (node: HubNode, name: string): unknown => {
  if (node[name] !== undefined && node[name] !== null) return node[name];
  const snapshot = isObject(node.config_snapshot) ? node.config_snapshot : null;
  return snapshot?.[name];
};

export function isOpenCodeV2Node(node: HubNode): boolean {
  const generation = text(field(node, "opencode_generation") ?? field(node, "generation")).toLowerCase();
  const runtime = text(field(node, "runtime") ?? field(node, "agent")).toLowerCase();
  if (runtime === "opencode-v2") return true;
  return generation === "v2" && runtime.includes("opencode");
}

const nodeDaemon = (node: HubNode): string => text(node.lifecycle_daemon_node_id) || text(node.daemon_node_id);
const isLive = (node: HubNode): boolean => {
  const status = text(node.status).toLowerCase();
  return node.online === true || status === "online" || status === "running" || status === "working" || status === "busy" || status === "idle";
};
const alias = (node: HubNode): string => text(node.alias) || text(node.node_id);
const collator = new Intl.Collator("zh");

// OpenCode V2 nodes (of the chosen daemon when one is chosen), live ones first.
export function filterOpenCodeV2Nodes<N extends HubNode>(nodes: readonly N[], daemonId?: string | null): N[] {
  const daemon = daemonId?.trim() ?? "";
  return nodes
    .filter((node) => isOpenCodeV2Node(node) && (!daemon || nodeDaemon(node) === daemon))
    .sort((a, b) => Number(isLive(b)) - Number(isLive(a)) || collator.compare(alias(a), alias(b)));
}

export const OPENCODE_V2_HUB_PROTOCOLS = ["openai-responses", "openai-chat-completions", "anthropic-messages"] as const;

// Hub providers a V2 node can take: enabled, with a stored credential, and
// speaking a protocol the node's OpenCode can be pointed at.
export function applicableHubProviders<P extends Pick<HubProvider, "enabled" | "credential_present" | "protocol">>(providers: readonly P[]): P[] {
  return providers.filter((p) => p.enabled && p.credential_present && (OPENCODE_V2_HUB_PROTOCOLS as readonly string[]).includes(p.protocol));
}
