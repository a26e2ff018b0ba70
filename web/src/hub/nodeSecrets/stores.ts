// A node's or a machine supervisor's own secret store, through the Hub's
// management tool. Every operation, a list included, is a request the node
// answers later: the first reply only names it, and its result is read until
// the node has answered or the operation's bound is spent. Each of these
// calls may carry a typed value, so all of them take the no-redirect form.
import type { HubConfig } from "#/hub/config";
import { stoppableSleep } from "#/hub/timers";
import { PROVIDER_RPC_TOOL, parseProviderRpc, readRpcEnvelope, sendManagementRpc, type ProviderRpcDeps } from "#/hub/providers/rpc";
import { isSecretRequestId, parseSecretSnapshot, validSecretInput, validSecretKey, type SecretChange, type SecretScope, type SecretSnapshot } from "./snapshot";

export const SECRET_POLL_INTERVAL_MS = 500;
export const SECRET_OPERATION_BOUND_MS = 20000;
const MAX_PENDING_REQUESTS = 8;

export type StoreOperation =
  | { op: "list" }
  | { op: "put"; key: string; revision: number; value: string }
  | { op: "put"; key: string; revision: number; vaultKey: string }
  | { op: "delete"; key: string; revision: number }
  | { op: "reload"; key?: string };

export interface PendingSecretRequest {
  key: string;
  label: string;
  requested_at: string;
  by_node_id: string;
}

export type StoreFailure = "unsupported" | "cancelled" | "invalid" | "vault_key_missing" | "vault_unavailable" | "forbidden" | "unconfirmed";

export type StoreResult = { kind: "ready"; snapshot: SecretSnapshot; pending: PendingSecretRequest[] } | { kind: StoreFailure };

export interface StoreOptions extends ProviderRpcDeps {
  // Stoppable waits and the clock, injected so tests need no real time.
  sleep?: (ms: number, signal?: AbortSignal | null) => Promise<void>;
  now?: () => number;
}

const FAILURE_BY_CODE: Record<string, StoreFailure> = {
  invalid_secret_input: "invalid",
  vault_key_missing: "vault_key_missing",
  vault_master_key_missing: "vault_unavailable",
  vault_master_key_invalid: "vault_unavailable",
  vault_decrypt_failed: "vault_unavailable",
  user_token_required: "forbidden",
  secret_admin_required: "forbidden",
  provider_admin_required: "forbidden",
  forbidden: "forbidden",
  unsupported: "unsupported",
  scoped_secrets_upgrade_required: "unsupported",
  node_secrets_upgrade_required: "unsupported",
};

export const storeFailureOf = (code: string | undefined): StoreFailure => (code !== undefined && FAILURE_BY_CODE[code]) || "unconfirmed";

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);


// The node's open asks for secrets, as many as a card shows; anything
// malformed is left out rather than shown half.
export function normalizePendingSecretRequests(value: unknown): PendingSecretRequest[] {
  if (!Array.isArray(value)) return [];
  const out: PendingSecretRequest[] = [];
  for (const entry of value) {
    if (!isObject(entry) || !validSecretKey(entry.key)) continue;
    out.push({
      key: entry.key,
      label: typeof entry.label === "string" ? entry.label : "",
      requested_at: typeof entry.requested_at === "string" ? entry.requested_at : "",
      by_node_id: typeof entry.by_node_id === "string" ? entry.by_node_id : "",
    });
    if (out.length === MAX_PENDING_REQUESTS) break;
  }
  return out;
}

// The tool's arguments for an operation, or null when it must not be sent.
export function storeArguments(scope: SecretScope, operation: StoreOperation): Record<string, unknown> | null {
  const id = scope.nodeId ?? scope.daemonId;
  const action = `${scope.nodeId ? "node_secret" : "secret"}_${operation.op}`;
  const args: Record<string, unknown> = { action, id, network_id: scope.networkId };
  if (operation.op === "list") return args;
  const provider: Record<string, unknown> = { node_id: id };
  if (operation.op === "reload") {
    if (operation.key !== undefined) {
      if (!validSecretKey(operation.key)) return null;
      provider.key = operation.key;
    }
    return { ...args, provider };
  }
  if (!validSecretKey(operation.key) || !Number.isSafeInteger(operation.revision) || operation.revision < 0) return null;
  provider.key = operation.key;
  if (operation.op === "put") {
    if ("vaultKey" in operation) {
      if (!validSecretKey(operation.vaultKey)) return null;
      provider.from_vault = true;
      if (operation.vaultKey !== operation.key) provider.vault_key = operation.vaultKey;
    } else {
      if (!validSecretInput(operation.key, operation.value)) return null;
      provider.value = operation.value;
    }
  }
  return { ...args, provider, revision: operation.revision };
}

type Answer = { payload: Doc } | { failure: StoreFailure };

async function ask(cfg: HubConfig, args: Record<string, unknown>, signal: AbortSignal | null | undefined, options: StoreOptions): Promise<Answer> {
  const reply = await sendManagementRpc(cfg, PROVIDER_RPC_TOOL, args, signal, true, options);
  if (signal?.aborted) return { failure: "cancelled" };
  if (reply === null) return { failure: "unconfirmed" };
  const envelope = readRpcEnvelope(reply.text);
  if (isObject(envelope) && isObject(envelope.error) && envelope.error.code === -32602) return { failure: "unsupported" };
  const parsed = parseProviderRpc(reply.status, reply.text);
  if (parsed.kind === "payload") return { payload: parsed.value };
  if (parsed.kind === "error") return { failure: storeFailureOf(parsed.code) };
  return { failure: parsed.kind };
}

// One operation on the scope's store. A put or delete is believed only when
// the node's snapshot shows it at the next revision; a value typed here
// exists only in the request being sent.
export async function scopedSecrets(
  cfg: HubConfig,
  scope: SecretScope,
  signal: AbortSignal | null | undefined,
  operation: StoreOperation,
  options: StoreOptions = {},
): Promise<StoreResult> {
  const id = scope.nodeId ?? scope.daemonId;
  if (!scope.networkId || !id) return { kind: "unsupported" };
  if (signal?.aborted) return { kind: "cancelled" };
  const args = storeArguments(scope, operation);
  if (args === null) return { kind: "invalid" };
  const sleep = options.sleep ?? stoppableSleep;
  const now = options.now ?? (() => Date.now());
  const started = now();
  const storeCfg = { ...cfg, networkId: scope.networkId };

  const first = await ask(storeCfg, args, signal, options);
  if ("failure" in first) return { kind: first.failure };
  const requestId = first.payload.request_id;
  if (first.payload.status !== "pending" || !isSecretRequestId(requestId, scope)) return { kind: "unconfirmed" };
  const pending = normalizePendingSecretRequests(first.payload.pending);
  const change: SecretChange | undefined =
    operation.op === "put" || operation.op === "delete" ? { op: operation.op, key: operation.key, baseRevision: operation.revision } : undefined;

  for (;;) {
    await sleep(SECRET_POLL_INTERVAL_MS, signal);
    if (signal?.aborted) return { kind: "cancelled" };
    if (now() - started >= SECRET_OPERATION_BOUND_MS) return { kind: "unconfirmed" };
    const read = await ask(storeCfg, { action: "secret_read", id: requestId, network_id: scope.networkId }, signal, options);
    if ("failure" in read) return { kind: read.failure === "cancelled" ? "cancelled" : "unconfirmed" };
    const result = read.payload;
    if (result.request_id !== requestId) return { kind: "unconfirmed" };
    if (result.status === "pending") continue;
    if (result.status !== "succeeded") {
      // The node refused: a refusal it names is told as such.
      return { kind: storeFailureOf(typeof result.error === "string" ? result.error : undefined) };
    }
    const snapshot = parseSecretSnapshot(result.snapshot, scope, change);
    return snapshot ? { kind: "ready", snapshot, pending } : { kind: "unconfirmed" };
  }
}

export const LEGACY_PUSH_RELOAD_MS = 5000;

// A vault key pushed into a node's own store, for a node too old to take a
// Hub grant: the store's revision read, the key put from the vault (its
// value never passes through the page), then the node asked to reload it.
// The reload is bounded on its own: the put already landed, so a slow reload
// does not make the push fail. `storeKey` is the name the node sees, when a
// grant gave the key another variable name.
export async function pushVaultKeyToNodeStore(
  cfg: HubConfig,
  scope: SecretScope,
  vaultKey: string,
  signal?: AbortSignal | null,
  options: StoreOptions = {},
  storeKey: string = vaultKey,
): Promise<boolean> {
  const listed = await scopedSecrets(cfg, scope, signal, { op: "list" }, options);
  if (listed.kind !== "ready") return false;
  const put = await scopedSecrets(cfg, scope, signal, { op: "put", key: storeKey, revision: listed.snapshot.revision, vaultKey }, options);
  if (put.kind !== "ready") return false;
  const reload = new AbortController();
  const timer = setTimeout(() => reload.abort(), LEGACY_PUSH_RELOAD_MS);
  try {
    await scopedSecrets(cfg, scope, signal ? AbortSignal.any([signal, reload.signal]) : reload.signal, { op: "reload", key: storeKey }, options);
  } finally {
    clearTimeout(timer);
  }
  return true;
}

// The store's writes (put, delete, reload): the same operation as
// `scopedSecrets`, narrowed so that a caller meaning to change the store
// cannot pass a list by mistake.
export const manageSecrets = (
  cfg: HubConfig,
  scope: SecretScope,
  signal: AbortSignal | null | undefined,
  operation: Exclude<StoreOperation, { op: "list" }>,
  options: StoreOptions = {},
): Promise<StoreResult> => scopedSecrets(cfg, scope, signal, operation, options);
