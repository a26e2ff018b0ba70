// Asking a node for something through the Hub: the Hub queues the request,
// the node picks it up and answers, and the page follows the request until
// it is terminal. The rules, files, skills and logs views all follow their
// requests here, through `waitForRulesFileResult`, the one loop that does.
import { t } from "#/i18n/translate";
import { hubHeaders, type HubConfig } from "./config";
import { messageOf } from "./errors";
import { appFetch } from "./http";
import { getRulesFileResult, networkArgs, type RequestReply, type ResultReply } from "./nodeOps";
import "./nodeRequestTexts";
import { hubPath } from "./path";

export const RULES_HUB_STALE_MS = 60000;
export const RULES_POLL_MAX_WAIT_MS = 70000;
export const RULES_MAX_WAIT_MS = 90000;
export const RULES_LONG_POLL_WAIT_MS = 10000;
export const RULES_CALL_DEADLINE_MS = 15000;
export const RULES_MIN_AGENT_NODE = "2.5.0-preview.58";
export const RULES_MIN_RAVO_FOR_CLAUDE_CODE = "2.3.0-preview.111";
const FAST_ROUND_MS = 200;
const NO_LONG_POLL_MAX = 32;

export type RequestStatus = "pending" | "in_progress" | "done" | "failed" | "timeout" | string;

// A request's state as the Hub reports it, or a failure to learn it.
export interface NodeRequestResult {
  ok: boolean;
  request_id?: string;
  op?: string;
  status?: RequestStatus;
  content?: unknown;
  content_purged?: boolean;
  exists?: boolean;
  file_name?: string;
  error?: string;
  transient?: boolean;
}

// ---- versions ------------------------------------------------------------

export type NodeVersion = { major: number; minor: number; patch: number; preview: number | null };
const VERSION = /^v?(\d+)\.(\d+)\.(\d+)(?:-preview\.(\d+))?$/;

export function parseNodeVersion(text: unknown): NodeVersion | null {
  const m = typeof text === "string" ? VERSION.exec(text.trim()) : null;
  if (!m) return null;
  return { major: Number(m[1]), minor: Number(m[2]), patch: Number(m[3]), preview: m[4] === undefined ? null : Number(m[4]) };
}

// Negative, zero or positive as a is below, at or above b; null when either
// cannot be read. A release is above every preview of its own number.
export function compareNodeVersion(a: unknown, b: unknown): number | null {
  const x = parseNodeVersion(a);
  const y = parseNodeVersion(b);
  if (!x || !y) return null;
  for (const key of ["major", "minor", "patch"] as const) if (x[key] !== y[key]) return x[key] - y[key];
  if (x.preview === y.preview) return 0;
  if (x.preview === null) return 1;
  if (y.preview === null) return -1;
  return x.preview - y.preview;
}

// ---- protocol rules ------------------------------------------------------

export const isTerminal = (status: unknown): boolean => status !== "pending" && status !== "in_progress";

export function nextPollDelayMs(elapsedMs: number): number {
  if (elapsedMs < 1000) return 200;
  if (elapsedMs < 2500) return 350;
  if (elapsedMs < 5000) return 600;
  if (elapsedMs < 20000) return 1200;
  return 3000;
}

export function requestIdToFollow(reply: RequestReply | null | undefined): string | null {
  if (!reply) return null;
  if (reply.ok) return reply.request_id || null;
  return reply.existing_request_id || null;
}

// Servers seen without the long-poll route, for the page's life.
const noLongPoll = new Map<string, true>();
export const serverKey = (url: string): string => url.trim().toLowerCase().replace(/\/+$/, "");
export const lacksLongPoll = (url: string): boolean => noLongPoll.has(serverKey(url));

export function rememberNoLongPoll(url: string): void {
  const key = serverKey(url);
  noLongPoll.delete(key);
  noLongPoll.set(key, true);
  while (noLongPoll.size > NO_LONG_POLL_MAX) noLongPoll.delete(noLongPoll.keys().next().value as string);
}

export function forgetNoLongPoll(): void {
  noLongPoll.clear();
}

export type LongPollClass =
  | { kind: "result"; result: NodeRequestResult }
  | { kind: "final"; result: NodeRequestResult }
  | { kind: "unsupported" }
  | { kind: "transient"; error: string };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function parseBody(body: string): unknown {
  try {
    return JSON.parse(body);
  } catch {
    return undefined;
  }
}

export function classifyRulesLongPollResponse(status: number, body: string): LongPollClass {
  const doc = parseBody(body);
  const error = isObject(doc) && typeof doc.error === "string" && doc.error ? doc.error : undefined;
  if (status === 404 && error === "request_not_found") return { kind: "final", result: { ok: false, error: "request_not_found" } };
  if (status === 404 || status === 405 || status === 501) return { kind: "unsupported" };
  if (status === 401 || status === 403) return { kind: "final", result: { ok: false, error: error ?? `HTTP ${status}` } };
  if (status === 429 || status >= 500) return { kind: "transient", error: error ?? `HTTP ${status}` };
  if (status >= 200 && status < 300) {
    if (isObject(doc) && doc.ok === true && typeof doc.status === "string" && typeof doc.request_id === "string") {
      return { kind: "result", result: doc as unknown as NodeRequestResult };
    }
    return { kind: "unsupported" };
  }
  return { kind: "final", result: { ok: false, error: error ?? `HTTP ${status}` } };
}

// ---- the loop ------------------------------------------------------------

export class Cancelled extends Error {
  constructor() {
    super("cancelled");
  }
}

// A sleep that the signal ends at once.
export function abortableSleep(ms: number, signal?: AbortSignal | null): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(new Cancelled());
    const onAbort = () => {
      clearTimeout(timer);
      reject(new Cancelled());
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    signal?.addEventListener("abort", onAbort, { once: true });
  });
}

export interface WaitDeps {
  now(): number;
  sleep(ms: number, signal?: AbortSignal | null): Promise<void>;
  // One poll of the request's state through the tool endpoint.
  poll(cfg: HubConfig, requestId: string, signal: AbortSignal): Promise<ResultReply>;
  // One long-poll round: the answer's status and body.
  longPoll(cfg: HubConfig, requestId: string, waitMs: number, deadlineMs: number, signal: AbortSignal): Promise<{ status: number; body: string }>;
}

function deadlineSignal(ms: number, outer?: AbortSignal | null): { signal: AbortSignal; done(): void; timedOut(): boolean } {
  const controller = new AbortController();
  let expired = false;
  const timer = setTimeout(() => {
    expired = true;
    controller.abort();
  }, ms);
  const onAbort = () => controller.abort();
  outer?.addEventListener("abort", onAbort, { once: true });
  return {
    signal: controller.signal,
    done: () => {
      clearTimeout(timer);
      outer?.removeEventListener("abort", onAbort);
    },
    timedOut: () => expired,
  };
}

async function withCallDeadline<T>(ms: number, outer: AbortSignal | null | undefined, run: (signal: AbortSignal) => Promise<T>): Promise<T | "deadline"> {
  const d = deadlineSignal(ms, outer);
  try {
    return await Promise.race([
      run(d.signal),
      new Promise<"deadline">((resolve) => d.signal.addEventListener("abort", () => resolve("deadline"), { once: true })),
    ]);
  } catch (error) {
    if (d.timedOut()) return "deadline";
    throw error;
  } finally {
    d.done();
  }
}

const liveDeps: WaitDeps = {
  now: () => Date.now(),
  sleep: abortableSleep,
  poll: (cfg, requestId) => getRulesFileResult(cfg, requestId),
  async longPoll(cfg, requestId, waitMs, deadlineMs, signal) {
    const network = (await networkArgs(cfg)).network_id as string | undefined;
    const response = await appFetch(cfg.serverUrl + hubPath(["api", "rules-file-results", requestId], { wait_ms: waitMs, network_id: network }), {
      method: "GET",
      headers: hubHeaders(cfg),
      signal,
      // The native pooled request ends with the round, not its own default.
      timeoutMs: deadlineMs,
    });
    return { status: response.status, body: await response.text() };
  },
};

const cancelledResult = (): NodeRequestResult => ({ ok: false, error: "cancelled" });
const noAnswerText = () => t("nodeRequest.hubSilent", { seconds: RULES_CALL_DEADLINE_MS / 1000 });

function timeoutResult(lastError: string | null): NodeRequestResult {
  return { ok: false, error: lastError ? t("nodeRequest.waitTimeoutLast", { error: lastError }) : t("nodeRequest.waitTimeout") };
}

function asResult(reply: ResultReply): NodeRequestResult {
  if (isObject(reply) && reply.ok === true) return reply as unknown as NodeRequestResult;
  const failed = reply as { error?: string; transient?: boolean };
  return { ok: false, error: failed.error || t("nodeOps.emptyReply"), ...(failed.transient ? { transient: true } : {}) };
}

interface LoopState {
  started: number;
  lastError: string | null;
}

export async function pollUntilTerminal(cfg: HubConfig, requestId: string, signal?: AbortSignal | null, deps: WaitDeps = liveDeps, state?: LoopState): Promise<NodeRequestResult> {
  const loop = state ?? { started: deps.now(), lastError: null };
  try {
    for (;;) {
      if (signal?.aborted) return cancelledResult();
      const elapsed = deps.now() - loop.started;
      if (elapsed >= RULES_POLL_MAX_WAIT_MS) return timeoutResult(loop.lastError);
      const answer = await withCallDeadline(RULES_CALL_DEADLINE_MS, signal, (s) => deps.poll(cfg, requestId, s));
      if (signal?.aborted) return cancelledResult();
      if (answer === "deadline") {
        loop.lastError = noAnswerText();
      } else {
        const result = asResult(answer);
        if (result.ok && isTerminal(result.status)) return result;
        if (!result.ok && !result.transient) return result;
        if (!result.ok) loop.lastError = result.error ?? null;
      }
      await deps.sleep(nextPollDelayMs(deps.now() - loop.started), signal);
    }
  } catch (error) {
    if (error instanceof Cancelled || signal?.aborted) return cancelledResult();
    return { ok: false, error: messageOf(error) };
  }
}

export async function waitRulesFileWithLongPoll(cfg: HubConfig, requestId: string, signal?: AbortSignal | null, deps: WaitDeps = liveDeps): Promise<NodeRequestResult> {
  const loop: LoopState = { started: deps.now(), lastError: null };
  try {
    while (!lacksLongPoll(cfg.serverUrl)) {
      if (signal?.aborted) return cancelledResult();
      const left = RULES_POLL_MAX_WAIT_MS - (deps.now() - loop.started);
      if (left <= 0) return timeoutResult(loop.lastError);
      const waitMs = Math.max(1000, Math.min(RULES_LONG_POLL_WAIT_MS, left));
      const deadline = Math.max(RULES_CALL_DEADLINE_MS, waitMs + 5000);
      const roundStart = deps.now();
      let answer: { status: number; body: string } | "deadline";
      try {
        answer = await withCallDeadline(deadline, signal, (s) => deps.longPoll(cfg, requestId, waitMs, deadline, s));
      } catch (error) {
        if (signal?.aborted) return cancelledResult();
        loop.lastError = messageOf(error);
        await deps.sleep(nextPollDelayMs(deps.now() - loop.started), signal);
        continue;
      }
      if (signal?.aborted) return cancelledResult();
      if (answer === "deadline") {
        loop.lastError = noAnswerText();
        continue;
      }
      const kind = classifyRulesLongPollResponse(answer.status, answer.body);
      if (kind.kind === "unsupported") {
        rememberNoLongPoll(cfg.serverUrl);
        break;
      }
      if (kind.kind === "final") return kind.result;
      if (kind.kind === "transient") {
        loop.lastError = kind.error;
        await deps.sleep(nextPollDelayMs(deps.now() - loop.started), signal);
        continue;
      }
      if (isTerminal(kind.result.status)) return kind.result;
      // A Hub that answered at once did not hold the request: do not spin.
      if (deps.now() - roundStart < FAST_ROUND_MS) await deps.sleep(nextPollDelayMs(deps.now() - loop.started), signal);
    }
  } catch (error) {
    if (error instanceof Cancelled || signal?.aborted) return cancelledResult();
    return { ok: false, error: messageOf(error) };
  }
  return pollUntilTerminal(cfg, requestId, signal, deps, loop);
}

// The one way to follow a node request to its end.
export function waitForRulesFileResult(cfg: HubConfig, requestId: string, options: { signal?: AbortSignal | null; deps?: WaitDeps } = {}): Promise<NodeRequestResult> {
  return waitRulesFileWithLongPoll(cfg, requestId, options.signal, options.deps ?? liveDeps);
}

// ---- what the user reads -------------------------------------------------

export const RULES_PURGED_MESSAGE_KEY = "nodeRequest.purged";

// The reason a terminal result cannot be shown as it is, or null.
export function resultProblem(result: NodeRequestResult, op: "read" | "write" = "read"): string | null {
  if (!result.ok) return rulesErrorMessage(result.error);
  if (result.content_purged === true) return t(RULES_PURGED_MESSAGE_KEY);
  const status = result.status;
  if (status === "done") return op === "read" && typeof result.content !== "string" ? t(RULES_PURGED_MESSAGE_KEY) : null;
  if (status === "failed" || status === "timeout") return null;
  if (status === "pending" || status === "in_progress") return t("nodeRequest.stillPending");
  return t("nodeRequest.unknownStatus", { status: String(status ?? "") });
}

export function rulesErrorMessage(error: unknown): string {
  if (error === "cancelled") return "";
  if (error === "request_not_found") return t("nodeRequest.notFound");
  return typeof error === "string" && error ? error : t("nodeRequest.noReason");
}

export const versionSuffix = (version: unknown): string => (typeof version === "string" && version.trim() ? `（v${version.trim().replace(/^v/, "")}）` : "");

export function rulesTimeoutMessage(capable: boolean, version?: unknown): string {
  return capable ? t("nodeRequest.timeoutCapable", { version: versionSuffix(version) }) : t("nodeRequest.timeoutOld");
}

export function rulesMaxWaitMessage(): string {
  return t("nodeRequest.maxWait");
}

// The node's own word for an operation it does not know, when it said so.
export function unknownOperationText(error: unknown): string | null {
  return typeof error === "string" && /unknown (op|operation)/i.test(error) ? t("nodeRequest.unknownOperation") : null;
}

export function rulesStatusMessage(input: { result: NodeRequestResult; op: "read" | "write"; fileName?: string; capable?: boolean; version?: unknown }): string | null {
  const file = input.fileName || t("nodeRequest.rulesFile");
  const { result, op } = input;
  switch (result.status) {
    case "pending":
    case "in_progress":
      return op === "write" ? t("nodeRequest.writing", { file }) : t("nodeRequest.reading", { file });
    case "done":
      if (op === "write") return t("nodeRequest.saved", { file });
      return result.exists === false ? t("nodeRequest.missingFile", { file }) : null;
    case "failed":
      return unknownOperationText(result.error) ?? t(op === "write" ? "nodeRequest.writeFailed" : "nodeRequest.readFailed", { error: rulesErrorMessage(result.error) });
    case "timeout":
      return rulesTimeoutMessage(!!input.capable, input.version);
    default:
      return null;
  }
}

// ---- rules targets -------------------------------------------------------

export interface RulesSession {
  agent?: unknown;
  version?: unknown;
  runtime?: unknown;
  rules_file_capable?: unknown;
  node_id?: unknown;
}
export interface RulesNode {
  node_id?: string;
  alias?: string;
  runtime?: string;
}
export interface RulesTarget {
  node_id?: string;
  alias?: string;
  runtime?: string;
}

const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const isAgentNode = (session: RulesSession | null | undefined) => str(session?.agent).startsWith("agent-node:");

export function rulesFileTarget(input: { readOnly?: boolean; node: RulesNode; session?: RulesSession | null }): RulesTarget | null {
  const { node, session } = input;
  const id = str(node.node_id);
  const alias = str(node.alias);
  const runtime = str(node.runtime) || str(session?.runtime);
  const full = (): RulesTarget => ({ ...(id ? { node_id: id } : {}), ...(alias ? { alias } : {}), ...(runtime ? { runtime } : {}) });
  if (isAgentNode(session) && id) return full();
  if (session?.rules_file_capable === true) {
    if (id) return full();
    return alias ? { alias } : null;
  }
  if (!input.readOnly && id) return { node_id: id };
  return null;
}

export function predictedRulesFileName(runtime: unknown, agent?: unknown): string {
  const base = (str(runtime) || str(agent)).replace(/^agent-node:/, "").toLowerCase();
  return base.startsWith("claude") ? "CLAUDE.md" : "AGENTS.md";
}

export type RulesSupport = "capable" | "supported" | "unsupported" | "unknown";

export function rulesSupport(session: RulesSession | null | undefined): RulesSupport {
  if (!session) return "unknown";
  if (session.rules_file_capable === true) return "capable";
  if (isAgentNode(session)) {
    const cmp = compareNodeVersion(session.version, RULES_MIN_AGENT_NODE);
    return cmp === null ? "unknown" : cmp >= 0 ? "supported" : "unsupported";
  }
  if (str(session.agent) === "claude-code") {
    const cmp = compareNodeVersion(session.version, RULES_MIN_RAVO_FOR_CLAUDE_CODE);
    return cmp !== null && cmp < 0 ? "unsupported" : "unknown";
  }
  return "unknown";
}

export function rulesUnsupportedMessage(session: RulesSession | null | undefined): string {
  const version = versionSuffix(session?.version);
  return str(session?.agent) === "claude-code" ? t("nodeRequest.claudeTooOld", { version }) : t("nodeRequest.agentNodeTooOld", { version });
}

export function hasUnsavedChanges(draft: string, nodeContent: string | null | undefined): boolean {
  if (nodeContent === null || nodeContent === undefined) return draft.length > 0;
  return draft !== nodeContent;
}
