// The provider routes of the Hub's REST side: testing a provider, the
// daemons and nodes bound to it, and pushing it to them. All of them carry
// the account's token, so none follows a redirect.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import type { HubProvider, HubProviderProtocol } from "./records";
import type { ProviderRpcDeps } from "./rpc";
import { providerFetch as defaultProviderFetch } from "./transport";

export const PROVIDER_TEST_MS = 20000;
export const PROVIDER_BINDINGS_MS = 15000;
export const PROVIDER_SYNC_MS = 35000;

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const numOrNull = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);
const textOrNull = (v: unknown) => (typeof v === "string" ? v : null);

type RestReply = { status: number; body: Doc | null; html: boolean } | null;

async function providerRest(
  cfg: HubConfig,
  method: "GET" | "POST",
  providerId: string,
  route: string,
  body: Doc | undefined,
  ms: number,
  signal: AbortSignal | null | undefined,
  deps: ProviderRpcDeps,
): Promise<RestReply> {
  const send = deps.providerFetch ?? defaultProviderFetch;
  const timer = withAbortTimer(ms, signal);
  try {
    const headers: Record<string, string> = { ...hubHeaders(cfg), Accept: "application/json" };
    if (body !== undefined) headers["Content-Type"] = "application/json";
    const url = cfg.serverUrl.replace(/\/$/, "") + hubPath(["api", "providers", providerId, route], { network_id: cfg.networkId ?? "" });
    const response = await send(url, { method, headers, body: body === undefined ? undefined : JSON.stringify(body), signal: timer.signal, timeoutMs: ms } as RequestInit, true);
    const text = await response.text();
    const html = (response.headers.get("content-type") ?? "").includes("text/html") || text.trimStart().startsWith("<");
    let parsed: unknown = null;
    try {
      parsed = text === "" ? null : JSON.parse(text);
    } catch {
      parsed = null;
    }
    return { status: response.status, body: isObject(parsed) ? parsed : null, html };
  } catch {
    return null;
  } finally {
    timer.done();
  }
}

const NOT_FOUND_CODES = new Set(["hub_provider_not_found", "provider_not_found"]);
const isUnsupported = (r: NonNullable<RestReply>) =>
  r.status === 405 || r.status === 501 || r.html || (r.status === 404 && !NOT_FOUND_CODES.has(String(r.body?.error ?? "")));
const ok2xx = (status: number) => status >= 200 && status < 300;

export interface ProviderProbe {
  protocol: string;
  reachable: boolean;
  endpoint: string | null;
  http_status: number | null;
  reason: string | null;
}

export interface ProviderTestResult {
  network_id: string;
  provider_id: string;
  revision?: number;
  verification: "not_checked" | "verified" | "failed";
  verified_at: number | null;
  verification_message: string | null;
  verification_latency_ms: number | null;
  probe: ProviderProbe;
  provider?: Doc;
}

export type ProviderTestOutcome =
  | { kind: "ok"; result: ProviderTestResult }
  | { kind: "unsupported" }
  | { kind: "forbidden" }
  | { kind: "not_found" }
  | { kind: "error"; error: string };

const VERIFICATIONS = new Set(["not_checked", "verified", "failed"]);

export async function testHubProviderConfig(
  cfg: HubConfig,
  providerId: string,
  signal?: AbortSignal | null,
  protocol?: HubProviderProtocol,
  deps: ProviderRpcDeps = {},
): Promise<ProviderTestOutcome> {
  const r = await providerRest(cfg, "POST", providerId, "test", protocol ? { protocol } : {}, PROVIDER_TEST_MS, signal, deps);
  if (r === null) return { kind: "error", error: "request_failed" };
  if (isUnsupported(r)) return { kind: "unsupported" };
  if (r.status === 403) return { kind: "forbidden" };
  if (r.status === 404) return { kind: "not_found" };
  if (!ok2xx(r.status) || r.body === null) return { kind: "error", error: typeof r.body?.error === "string" ? r.body.error : `HTTP ${r.status}` };
  const b = r.body;
  if (!isObject(b.probe)) return { kind: "unsupported" };
  if (b.network_id !== cfg.networkId || b.provider_id !== providerId || typeof b.verification !== "string" || !VERIFICATIONS.has(b.verification)) {
    return { kind: "error", error: "invalid_result" };
  }
  if (!["verified_at", "verification_message", "verification_latency_ms"].every((k) => Object.hasOwn(b, k))) return { kind: "error", error: "invalid_result" };
  const p = b.probe;
  if (typeof p.protocol !== "string" || typeof p.reachable !== "boolean") return { kind: "error", error: "invalid_result" };
  if (protocol && p.protocol !== protocol) return { kind: "error", error: "protocol_unconfirmed" };
  const result: ProviderTestResult = {
    network_id: b.network_id as string,
    provider_id: providerId,
    verification: b.verification as ProviderTestResult["verification"],
    verified_at: numOrNull(b.verified_at),
    verification_message: textOrNull(b.verification_message),
    verification_latency_ms: numOrNull(b.verification_latency_ms),
    probe: { protocol: p.protocol, reachable: p.reachable, endpoint: textOrNull(p.endpoint), http_status: numOrNull(p.http_status), reason: textOrNull(p.reason) },
  };
  if (typeof b.revision === "number") result.revision = b.revision;
  if (isObject(b.provider)) result.provider = b.provider;
  return { kind: "ok", result };
}

export interface ProviderBinding {
  target_id: string;
  target_kind: "daemon" | "node";
  runtime: string | null;
  alias: string;
  online: boolean;
  provider_revision: number | null;
  applied_revision: number | null;
  applied_at: string | null;
  status: string;
  last_error: string | null;
  last_request_id: string | null;
  last_attempted_at: string | null;
  drift: "in_sync" | "outdated" | "disabled_upstream" | null;
}

const DRIFTS = new Set(["in_sync", "outdated", "disabled_upstream"]);

function readBinding(v: unknown): ProviderBinding | null {
  if (!isObject(v) || typeof v.target_id !== "string" || v.target_id === "") return null;
  return {
    target_id: v.target_id,
    target_kind: v.target_kind === "node" ? "node" : "daemon",
    runtime: textOrNull(v.runtime),
    alias: typeof v.alias === "string" && v.alias !== "" ? v.alias : v.target_id,
    online: v.online === true,
    provider_revision: numOrNull(v.provider_revision),
    applied_revision: numOrNull(v.applied_revision),
    applied_at: textOrNull(v.applied_at),
    status: typeof v.status === "string" && v.status !== "" ? v.status : "unknown",
    last_error: textOrNull(v.last_error),
    last_request_id: textOrNull(v.last_request_id),
    last_attempted_at: textOrNull(v.last_attempted_at),
    drift: typeof v.drift === "string" && DRIFTS.has(v.drift) ? (v.drift as ProviderBinding["drift"]) : null,
  };
}

export type BindingsOutcome = { kind: "ok"; data: { bindings: ProviderBinding[]; summary: Doc } } | { kind: "unsupported" } | { kind: "forbidden" } | { kind: "error" };

export async function readHubProviderBindings(cfg: HubConfig, providerId: string, signal?: AbortSignal | null, deps: ProviderRpcDeps = {}): Promise<BindingsOutcome> {
  const r = await providerRest(cfg, "GET", providerId, "bindings", undefined, PROVIDER_BINDINGS_MS, signal, deps);
  if (r === null) return { kind: "error" };
  if (isUnsupported(r)) return { kind: "unsupported" };
  if (r.status === 403) return { kind: "forbidden" };
  if (!ok2xx(r.status)) return { kind: "error" };
  if (!Array.isArray(r.body?.bindings)) return { kind: "unsupported" };
  const bindings = r.body.bindings.map(readBinding).filter((b): b is ProviderBinding => b !== null);
  return { kind: "ok", data: { bindings, summary: isObject(r.body.summary) ? r.body.summary : {} } };
}

export interface SyncResult {
  ok: boolean;
  targetId: string;
  targetKind: "daemon" | "node";
  runtime: string | null;
  status: string;
  error?: string;
}

export type SyncOutcome = { kind: "ok"; data: { results: SyncResult[] } } | { kind: "unsupported" } | { kind: "disabled" } | { kind: "forbidden" } | { kind: "error"; error: string };

export async function syncHubProviderBindings(
  cfg: HubConfig,
  providerId: string,
  options: { targetIds?: string[]; force?: boolean; waitMs?: number } = {},
  signal?: AbortSignal | null,
  deps: ProviderRpcDeps = {},
): Promise<SyncOutcome> {
  const body: Doc = {};
  if (options.targetIds) body.targetIds = options.targetIds;
  if (options.force) body.force = true;
  if (typeof options.waitMs === "number" && options.waitMs > 0) body.waitMs = Math.round(options.waitMs);
  const r = await providerRest(cfg, "POST", providerId, "sync", body, PROVIDER_SYNC_MS, signal, deps);
  if (r === null) return { kind: "error", error: "request_failed" };
  if (isUnsupported(r)) return { kind: "unsupported" };
  if (r.status === 409 && r.body?.error === "hub_provider_disabled") return { kind: "disabled" };
  if (r.status === 403) return { kind: "forbidden" };
  if (!ok2xx(r.status)) return { kind: "error", error: typeof r.body?.error === "string" ? r.body.error : `HTTP ${r.status}` };
  if (!Array.isArray(r.body?.results)) return { kind: "unsupported" };
  const results = r.body.results.filter(isObject).flatMap((v): SyncResult[] => {
    const targetId = typeof v.targetId === "string" ? v.targetId : typeof v.target_id === "string" ? v.target_id : "";
    if (targetId === "") return [];
    const out: SyncResult = {
      ok: v.ok === true,
      targetId,
      targetKind: (v.targetKind ?? v.target_kind) === "daemon" ? "daemon" : "node",
      runtime: textOrNull(v.runtime),
      status: typeof v.status === "string" ? v.status : "unknown",
    };
    if (typeof v.error === "string") out.error = v.error;
    return [out];
  });
  return { kind: "ok", data: { results } };
}

// --- Save and test -------------------------------------------------------

export type TestCapability = "supported" | "unsupported" | "forbidden" | "unknown";

export type TestAvailability = { available: true } | { available: false; reason: "disabled" | "unsupported" | "forbidden" };

export function resolveHubProviderTestAvailability(enabled: boolean, capability: TestCapability): TestAvailability {
  if (!enabled) return { available: false, reason: "disabled" };
  if (capability === "unsupported" || capability === "forbidden") return { available: false, reason: capability };
  return { available: true };
}

export function shouldTriggerPostSaveTest(
  intent: { id: string; expectedRevision: number; mode: "save" | "save_and_test" },
  saved: Pick<HubProvider, "id" | "revision" | "enabled" | "credential_present"> | null,
  capability: TestCapability,
): boolean {
  return (
    intent.mode === "save_and_test" &&
    saved !== null &&
    saved.id === intent.id &&
    saved.revision === intent.expectedRevision &&
    saved.enabled &&
    saved.credential_present &&
    resolveHubProviderTestAvailability(saved.enabled, capability).available
  );
}

export type SaveTestOutcome = "verified" | "test_failed" | "test_uncertain" | "test_unsupported" | "test_forbidden" | "test_revision_mismatch";

export function classifyHubProviderSaveTestOutcome(outcome: ProviderTestOutcome | null, expected: { id: string; revision?: number }): SaveTestOutcome {
  if (outcome === null) return "test_uncertain";
  if (outcome.kind === "unsupported") return "test_unsupported";
  if (outcome.kind === "forbidden") return "test_forbidden";
  if (outcome.kind !== "ok") return "test_uncertain";
  const r = outcome.result;
  if (r.provider_id !== expected.id) return "test_revision_mismatch";
  if (expected.revision !== undefined) {
    if (r.revision === undefined) return "test_uncertain";
    if (r.revision !== expected.revision) return "test_revision_mismatch";
  }
  if (r.verification === "verified") {
    const says = r.provider?.verification;
    if (says === undefined || says === "verified") return "verified";
    return says === "failed" ? "test_failed" : "test_uncertain";
  }
  if (r.verification === "not_checked" || r.probe.reason === "timeout") return "test_uncertain";
  return "test_failed";
}

export const hubProviderVersionCacheKey = (networkId: string, providerId: string, revision: number): string => `${networkId}\u0000${providerId}\u0000${revision}`;

// Test results of revisions the catalogue no longer holds are dropped, and
// every result of a provider that is gone.
export function pruneHubProviderTestCache<T>(cache: ReadonlyMap<string, T>, networkId: string, catalogue: ReadonlyArray<Pick<HubProvider, "id" | "revision">>): Map<string, T> {
  const live = new Set(catalogue.map((p) => hubProviderVersionCacheKey(networkId, p.id, p.revision)));
  const out = new Map<string, T>();
  for (const [key, value] of cache) {
    if (!key.startsWith(networkId + "\u0000") || live.has(key)) out.set(key, value);
  }
  return out;
}
