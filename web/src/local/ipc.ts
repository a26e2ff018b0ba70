import type { HubConfig } from "#/platform/hubConfig";
import { canInvokeLocal, canListenLocal, isRecord, localInvoke, localListen, nonNegativeInt, safeCall, trimmed } from "./invoker";
import { showableNativeMessage } from "./nativeText";
import { normalizeNodeId } from "./paths";
import { isUsableSession, localNodeLogsScope, trimmedNetworkId } from "./scope";

// The page's side of a node's private socket on this machine. The native
// bridge owns the connections; this client only knows which account is
// active, so that results and events of an earlier account are dropped.
// Nothing here throws: every failure is a result with a code and a text that
// says the chat carries on over the Hub.

export const LOCAL_IPC_PROTOCOL_VERSION = 1;
export const LOCAL_IPC_COMMAND = "local_ipc_command";
export const LOCAL_IPC_EVENT_NAME = "local-ipc-event";
export const LOCAL_IPC_ALLOWED_EVENT_KINDS = [
  "phase",
  "thinking",
  "tool_start",
  "tool_end",
  "text_delta",
  "stdout",
  "turn_state",
  "dropped",
  "task_completed",
] as const;
export type LocalIpcEventKind = (typeof LOCAL_IPC_ALLOWED_EVENT_KINDS)[number];

export const LOCAL_IPC_STATUS_PHASES = [
  "idle",
  "spawning",
  "connecting",
  "loading_session",
  "setting_model",
  "prompting",
  "thinking",
  "running_tool",
  "streaming",
] as const;
export type LocalIpcPhase = (typeof LOCAL_IPC_STATUS_PHASES)[number];

export interface LocalIpcCapabilities {
  interrupt: boolean;
  stop: boolean;
  steer: boolean;
  localAttachments: boolean;
}

interface Ids {
  connId: string;
  scope: string;
  nodeId: string;
}
export interface LocalIpcFailure {
  ok: false;
  matched: boolean;
  supported: boolean;
  code: string;
  error: string;
}
export type LocalIpcConnectResult =
  | (Ids & {
      ok: true;
      matched: true;
      supported: true;
      runtime: string | null;
      capabilities: LocalIpcCapabilities;
      subscribed: boolean;
      replayFromSeq: number;
      latestSeq: number;
    })
  | LocalIpcFailure;
export type LocalIpcStatusResult =
  | (Ids & {
      ok: true;
      matched: true;
      supported: true;
      state: "working" | "idle";
      phase: LocalIpcPhase;
      activeTaskId: string | null;
      lastSeq: number;
    })
  | LocalIpcFailure;
export type LocalIpcControlResult =
  | (Ids & { ok: true; matched: true; supported: true; interrupted: boolean; reason: string | null })
  | (LocalIpcFailure & { interrupted: false; reason: string | null });
export interface LocalIpcPlainResult {
  ok: boolean;
  matched: boolean;
  supported: boolean;
  nodeId?: string;
  code?: string;
}

export interface LocalIpcEvent {
  seq: number;
  ts: string;
  taskId: string | null;
  kind: LocalIpcEventKind;
  data: Record<string, unknown>;
}
export type LocalIpcNotification =
  | { kind: "event"; scope: string; nodeId: string; connId: string; event: LocalIpcEvent }
  | { kind: "state"; scope: string; nodeId: string; connId: string; state: "connected" | "disconnected"; code: string | null; reason: string | null };

// ---- account scope -------------------------------------------------------

let activeScope = "";
let scopeEpoch = 0;

export const getActiveLocalIpcLogicalScope = (): string => activeScope;
export const getLocalIpcScopeEpoch = (): number => scopeEpoch;

function enterScope(scope: string): void {
  activeScope = scope;
  scopeEpoch += 1;
}

export const canUseLocalIpc = (): boolean => canInvokeLocal();
export const isValidLocalIpcNodeId = (id: unknown): boolean => normalizeNodeId(id) !== null;

// ---- texts ---------------------------------------------------------------

const FALLBACK = "本机 IPC 暂不可用，已回退 Hub 通道";
const CODE_TEXTS: Array<[string[], string]> = [
  [["unsupported"], "当前环境不支持本机私有 IPC，已回退 Hub 通道"],
  [["invalid_node_id"], "目标节点标识无效"],
  [["unauthorized"], "当前账号无权访问该本机节点"],
  [["not_local", "discovery_missing", "run_dir_missing", "socket_missing"], "目标节点未在本机开启私有 IPC，已回退 Hub 通道"],
  [["peer_uid_mismatch", "peer_uid_check_failed", "peer_uid_unsupported"], "本机 IPC 进程归属校验未通过，已拒绝直连并回退 Hub 通道"],
  [
    [
      "unsafe_discovery_path",
      "unsafe_discovery_file",
      "unsafe_discovery_mode",
      "discovery_owner_mismatch",
      "unsafe_run_dir",
      "unsafe_run_dir_mode",
      "run_dir_owner_mismatch",
      "unsafe_socket_path",
      "unsafe_socket_type",
      "unsafe_socket_mode",
      "socket_owner_mismatch",
      "socket_outside_run_dir",
      "socket_name_mismatch",
      "socket_identity_missing",
      "socket_identity_mismatch",
    ],
    "本机 IPC 安全校验未通过，已拒绝直连并回退 Hub 通道",
  ],
  [["hub_origin_mismatch", "network_id_mismatch", "node_id_mismatch"], "本机节点所属账号或网络与当前会话不一致，已拒绝直连"],
  [["auth_failed", "auth_timeout", "auth_closed"], "本机 IPC 握手失败，已回退 Hub 通道"],
  [["too_many_clients"], "本机 IPC 并发连接数已达上限，已回退 Hub 通道"],
  [["rate_limited"], "操作过于频繁，请稍后再试"],
  [["no_active_turn"], "当前没有正在执行的轮次"],
  [["not_supported"], "当前节点运行时暂不支持该控制指令"],
  [["timeout"], "本机 IPC 响应超时，已回退 Hub 通道"],
  [["disconnected", "connect_failed", "eof"], "本机 IPC 连接已断开，已回退 Hub 通道"],
];
const TEXT_BY_CODE = new Map(CODE_TEXTS.flatMap(([codes, text]) => codes.map((code) => [code, text] as const)));

// Codes outside the table show the native message, unless it could quote a
// path or a token.
export function describeLocalIpcError(code: unknown, message?: unknown): string {
  return TEXT_BY_CODE.get(trimmed(code)) ?? showableNativeMessage(message) ?? FALLBACK;
}

// ---- requests ------------------------------------------------------------

type Op = "connect" | "status" | "interrupt" | "stop";

function failure(code: string, matched: boolean, supported: boolean, message?: unknown): LocalIpcFailure {
  return { ok: false, matched, supported, code, error: describeLocalIpcError(code, message) };
}

function replyFailure(reply: Record<string, unknown> | null, defaultCode: string): LocalIpcFailure {
  const code = trimmed(reply?.code) || defaultCode;
  const matched = reply?.matched === true;
  const supported = typeof reply?.supported === "boolean" ? reply.supported : code !== "unsupported";
  return failure(code, matched, supported, reply?.error);
}

// Pre-checks in order; a refusal makes no native call.
function precheck(session: HubConfig | null | undefined, nodeId: unknown): LocalIpcFailure | { nodeId: string; session: HubConfig } {
  if (!canUseLocalIpc()) return failure("unsupported", false, false);
  const id = normalizeNodeId(nodeId);
  if (id === null) return failure("invalid_node_id", false, true);
  if (!isUsableSession(session)) return failure("unauthorized", false, true);
  return { nodeId: id, session };
}

function sessionFields(session: HubConfig, nodeId: string): Record<string, unknown> {
  return { node_id: nodeId, server_url: session.serverUrl.trim(), token: session.token.trim(), network_id: trimmedNetworkId(session) };
}

async function send(op: Op, session: HubConfig | null | undefined, nodeId: unknown, extra: Record<string, unknown>, defaultCode: string) {
  const checked = precheck(session, nodeId);
  if ("ok" in checked) return { failed: checked, reply: null, nodeId: "" };
  let reply: unknown;
  try {
    reply = await localInvoke(LOCAL_IPC_COMMAND, { op, ...sessionFields(checked.session, checked.nodeId), ...extra });
  } catch {
    return { failed: failure(defaultCode, false, true), reply: null, nodeId: checked.nodeId };
  }
  const record = isRecord(reply) ? reply : null;
  if (record?.ok !== true) return { failed: replyFailure(record, defaultCode), reply: record, nodeId: checked.nodeId };
  return { failed: null, reply: record, nodeId: checked.nodeId };
}

function ids(reply: Record<string, unknown>, nodeId: string): Ids {
  return { connId: trimmed(reply.conn_id), scope: trimmed(reply.scope), nodeId: trimmed(reply.node_id) || nodeId };
}

export function parseCapabilities(value: unknown): LocalIpcCapabilities {
  if (!isRecord(value)) return { interrupt: false, stop: false, steer: false, localAttachments: false };
  const attachments = "localAttachments" in value ? value.localAttachments : value.local_attachments;
  return { interrupt: value.interrupt === true, stop: value.stop === true, steer: value.steer === true, localAttachments: attachments === true };
}

export async function connectLocalIpc(session: HubConfig | null | undefined, nodeId: unknown, afterSeq?: number): Promise<LocalIpcConnectResult> {
  // The native registry closes another scope's connections itself; no clear.
  if (canUseLocalIpc() && isUsableSession(session) && normalizeNodeId(nodeId) !== null) {
    const scope = localNodeLogsScope(session);
    if (scope !== activeScope) enterScope(scope);
  }
  const { failed, reply, nodeId: id } = await send("connect", session, nodeId, { after_seq: nonNegativeInt(afterSeq) }, "connect_failed");
  if (failed || !reply) return failed ?? failure("connect_failed", false, true);
  return {
    ok: true,
    matched: true,
    supported: true,
    ...ids(reply, id),
    runtime: trimmed(reply.runtime) || null,
    capabilities: parseCapabilities(reply.capabilities),
    subscribed: reply.subscribed !== false,
    replayFromSeq: nonNegativeInt(reply.replay_from_seq),
    latestSeq: nonNegativeInt(reply.latest_seq),
  };
}

export async function getLocalIpcStatus(session: HubConfig | null | undefined, nodeId: unknown): Promise<LocalIpcStatusResult> {
  const { failed, reply, nodeId: id } = await send("status", session, nodeId, {}, "status_failed");
  if (failed || !reply) return failed ?? failure("status_failed", false, true);
  const phase = (LOCAL_IPC_STATUS_PHASES as readonly string[]).includes(reply.phase as string) ? (reply.phase as LocalIpcPhase) : "idle";
  return {
    ok: true,
    matched: true,
    supported: true,
    ...ids(reply, id),
    state: reply.state === "working" ? "working" : "idle",
    phase,
    activeTaskId: trimmed(reply.active_task_id) || null,
    lastSeq: nonNegativeInt(reply.last_seq),
  };
}

async function control(op: "interrupt" | "stop", session: HubConfig | null | undefined, nodeId: unknown, taskId?: string | null): Promise<LocalIpcControlResult> {
  const task = trimmed(taskId);
  const { failed, reply, nodeId: id } = await send(op, session, nodeId, task ? { task_id: task } : {}, `${op}_failed`);
  const reason = trimmed(reply?.reason) || null;
  if (failed || !reply) return { ...(failed ?? failure(`${op}_failed`, false, true)), interrupted: false, reason };
  return { ok: true, matched: true, supported: true, ...ids(reply, id), interrupted: reply.interrupted === true, reason };
}

export const interruptLocalIpc = (session: HubConfig | null | undefined, nodeId: unknown, taskId?: string | null) => control("interrupt", session, nodeId, taskId);
export const stopLocalIpc = (session: HubConfig | null | undefined, nodeId: unknown, taskId?: string | null) => control("stop", session, nodeId, taskId);

function plainResult(reply: unknown): LocalIpcPlainResult {
  const r = isRecord(reply) ? reply : {};
  const out: LocalIpcPlainResult = { ok: r.ok === true, matched: r.matched === true, supported: typeof r.supported === "boolean" ? r.supported : true };
  const code = trimmed(r.code);
  if (code) out.code = code;
  return out;
}

export async function disconnectLocalIpc(nodeId: unknown): Promise<LocalIpcPlainResult> {
  if (!canUseLocalIpc()) return { ok: false, matched: false, supported: false, code: "unsupported" };
  const id = normalizeNodeId(nodeId);
  if (id === null) return { ok: false, matched: false, supported: true, code: "invalid_node_id" };
  try {
    const reply = await localInvoke(LOCAL_IPC_COMMAND, { op: "disconnect", node_id: id });
    return { ...plainResult(reply), nodeId: trimmed(isRecord(reply) ? reply.node_id : "") || id };
  } catch {
    return { ok: false, matched: false, supported: true, nodeId: id, code: "internal_error" };
  }
}

export async function clearLocalIpcScope(scope?: string | null): Promise<LocalIpcPlainResult> {
  if (!canUseLocalIpc()) return { ok: false, matched: false, supported: false, code: "unsupported" };
  const text = trimmed(scope);
  try {
    return plainResult(await localInvoke(LOCAL_IPC_COMMAND, text ? { op: "clear_scope", scope: text } : { op: "clear_scope" }));
  } catch {
    return { ok: false, matched: false, supported: true, code: "internal_error" };
  }
}

// The agents list calls this whenever the session's scope changes; sign-out
// and removal of the active profile call it with null. Any change closes
// every native connection of this program, in every window.
export async function activateLocalIpcScope(target: string | HubConfig | null | undefined): Promise<LocalIpcPlainResult> {
  const scope = typeof target === "string" ? target.trim() : isUsableSession(target) ? localNodeLogsScope(target) : "";
  if (scope !== "" && scope === activeScope) return { ok: true, matched: false, supported: canUseLocalIpc() };
  enterScope(scope);
  return clearLocalIpcScope();
}

// ---- events --------------------------------------------------------------

export function parseLocalIpcNotification(payload: unknown): LocalIpcNotification | null {
  if (!isRecord(payload)) return null;
  const kind = trimmed(payload.kind);
  const scope = trimmed(payload.scope);
  const nodeId = trimmed(payload.node_id);
  const connId = trimmed(payload.conn_id);
  if (!kind || !scope || !nodeId || !connId) return null;
  if (kind === "event") {
    const e = payload.event;
    if (!isRecord(e)) return null;
    const eventKind = trimmed(e.kind);
    if (!(LOCAL_IPC_ALLOWED_EVENT_KINDS as readonly string[]).includes(eventKind)) return null;
    return {
      kind: "event",
      scope,
      nodeId,
      connId,
      event: {
        seq: nonNegativeInt(e.seq),
        ts: typeof e.ts === "string" ? e.ts : "",
        taskId: trimmed(e.task_id) || null,
        kind: eventKind as LocalIpcEventKind,
        data: isRecord(e.data) ? e.data : {},
      },
    };
  }
  if (kind === "state" && (payload.state === "connected" || payload.state === "disconnected")) {
    return { kind: "state", scope, nodeId, connId, state: payload.state, code: trimmed(payload.code) || null, reason: trimmed(payload.reason) || null };
  }
  return null;
}

export interface LocalIpcSubscription {
  nodeId: string;
  scope?: string;
  connId?: string;
  onEvent?: (event: LocalIpcEvent, ids: Ids) => void;
  onState?: (state: Extract<LocalIpcNotification, { kind: "state" }>) => void;
}

export function subscribeLocalIpcEvents(sub: LocalIpcSubscription): () => void {
  const nodeId = normalizeNodeId(sub.nodeId);
  if (nodeId === null || !canListenLocal()) return () => {};
  const epoch = scopeEpoch;
  const scope = trimmed(sub.scope);
  const connId = trimmed(sub.connId);
  let off: (() => unknown) | null = null;
  let done = false;
  const onPayload = (e: { payload: unknown }) => {
    if (done || epoch !== scopeEpoch) return;
    const n = parseLocalIpcNotification(e?.payload);
    if (!n || n.nodeId !== nodeId || (scope && n.scope !== scope) || (connId && n.connId !== connId)) return;
    if (n.kind === "event") sub.onEvent?.(n.event, { scope: n.scope, nodeId: n.nodeId, connId: n.connId });
    else sub.onState?.(n);
  };
  localListen(LOCAL_IPC_EVENT_NAME, onPayload).then(
    (unlisten) => (done ? safeCall(unlisten) : (off = unlisten)),
    () => {},
  );
  return () => {
    if (done) return;
    done = true;
    if (off) safeCall(off);
  };
}
