// The batch grant jobs of this window, one per account, Hub and network. A
// job lives here rather than in a screen, so leaving the screen does not end
// it and coming back shows its result. Legacy targets, which cannot take a
// Hub grant, are served afterwards by the push the caller injects.
import { fnv1a } from "#/hub/caches/fnv";
import { registerClearMemoryCacheHook, registerStopScopeHook } from "#/hub/caches/hooks";
import type { HubConfig } from "#/hub/config";
import { registerTranslations, t } from "#/i18n/translate";
import { RECONCILE_SETTLE_WINDOW_MS, reconcileUnknownBatchCells, summarizeBatchResults, type BatchCellResult, type GrantTarget } from "./batch";
import { fetchSecretGrants } from "./grants";
import { machineKey, runGroupedByMachine } from "./machineGroups";
import { extractLegacyCellsForFallback, extractRetryableBatchCells, mergeBatchRetryResults } from "./results";
import { executeBatchSecretGrantsWithFallback, type BatchOutcome, type BatchPlan, type BatchProgress, type ExecuteHooks } from "./execute";

registerTranslations({
  "secrets.job.busy": ["当前网络正在执行另一笔批量授权，请等待完成后再试", "Another batch grant is running in this network; wait for it to finish"],
  "secrets.job.machine": ["{label}（整台机器）", "{label} (whole machine)"],
  "secrets.job.legacySome": [
    "旧版目标兼容同步：{ok} 项成功，{failed} 项失败（已移入失败列表可一键重试）。",
    "Legacy targets synced: {ok} done, {failed} failed (moved to the failed list to retry at once).",
  ],
  "secrets.job.legacyAll": ["旧版目标兼容同步完成（{ok} 项已下发）。", "Legacy targets synced ({ok} delivered)."],
});

export class BatchGrantBusyError extends Error {
  readonly code = "batch_job_busy";
  constructor() {
    super(t("secrets.job.busy"));
    this.name = "BatchGrantBusyError";
  }
}

// Serves one legacy cell: the key pushed to the node's own store. True when it landed.
export type LegacyPush = (cell: BatchCellResult) => Promise<boolean>;

export interface BatchGrantSession {
  phase: "running" | "done" | "failed";
  keys: string[];
  targets: Array<{ id: string; label: string }>;
  ttlSeconds: number | null;
  targetEnvName?: string;
  progress: BatchProgress | null;
  outcome: BatchOutcome | null;
  legacyText?: string;
  startedAt: number;
  finishedAt?: number;
  signature: string;
}

export interface StartOptions {
  plan: BatchPlan;
  targets: readonly GrantTarget[];
  legacyPush?: LegacyPush;
  hooks?: Omit<ExecuteHooks, "onProgress" | "shouldStop">;
  now?: () => number;
}

export function batchGrantScope(cfg: HubConfig): string {
  const account = cfg.profileId ? `p:${cfg.profileId}` : cfg.username ? `u:${cfg.username}` : `t:${fnv1a(cfg.token)}`;
  return [account, cfg.serverUrl.replace(/\/$/, ""), cfg.networkId ?? ""].join("\u0000");
}

function signatureOf(plan: BatchPlan): string {
  const cells = plan.groups.flatMap((g) => g.keys.flatMap((k) => g.targets.map((x) => `${k.trim()}|${x.target_type}:${x.target_id}`)));
  const ttl = typeof plan.ttlSeconds === "number" && plan.ttlSeconds > 0 ? String(plan.ttlSeconds) : "forever";
  return JSON.stringify([ttl, plan.deliveryMode ?? "default", plan.targetEnvName ?? "", [...new Set(cells)].sort()]);
}

const sessions = new Map<string, BatchGrantSession>();
const running = new Map<string, Promise<BatchOutcome>>();
const listeners = new Map<string, Set<(s: BatchGrantSession | null) => void>>();
const stopListeners = new Set<(scope: string | null) => void>();
const scopeEpochs = new Map<string, number>();
let clearEpoch = 0;

const notify = (scope: string) => {
  const s = sessions.get(scope) ?? null;
  for (const fn of listeners.get(scope) ?? []) fn(s);
};

export const getBatchGrantSession = (scope: string): BatchGrantSession | null => sessions.get(scope) ?? null;
export const isBatchGrantInFlight = (scope: string): boolean => running.has(scope);
export const getBatchGrantClearEpoch = (): number => clearEpoch;

export function subscribeBatchGrantSession(scope: string, fn: (s: BatchGrantSession | null) => void): () => void {
  const set = listeners.get(scope) ?? new Set();
  set.add(fn);
  listeners.set(scope, set);
  return () => void set.delete(fn);
}

export function subscribeBatchGrantStop(fn: (scope: string | null) => void): () => void {
  stopListeners.add(fn);
  return () => void stopListeners.delete(fn);
}

export function clearBatchGrantSession(scope: string): void {
  if (running.has(scope)) return;
  sessions.delete(scope);
  notify(scope);
}

// The session changed (sign-out, another network): a running job stops
// before its next request and no longer writes its session.
export function stopBatchGrantScope(scope: string): void {
  scopeEpochs.set(scope, (scopeEpochs.get(scope) ?? 0) + 1);
  running.delete(scope);
  sessions.delete(scope);
  notify(scope);
  for (const fn of stopListeners) fn(scope);
}

export function clearAllBatchGrantSessions(): void {
  clearEpoch += 1;
  const scopes = new Set([...sessions.keys(), ...running.keys()]);
  sessions.clear();
  running.clear();
  for (const scope of scopes) notify(scope);
  for (const fn of stopListeners) fn(null);
}

function targetLabels(plan: BatchPlan, targets: readonly GrantTarget[]) {
  const byId = new Map(targets.map((x) => [`${x.kind}:${x.nodeId}`, x]));
  const ids = [...new Set(plan.groups.flatMap((g) => g.targets.map((x) => `${x.target_type}:${x.target_id}`)))];
  return ids.map((id) => {
    const x = byId.get(id);
    const label = x?.alias || id.slice(id.indexOf(":") + 1);
    return { id, label: x?.kind === "daemon" ? t("secrets.job.machine", { label }) : label };
  });
}

export const legacyPushSummary = (ok: number, failed: number): string =>
  failed > 0 ? t("secrets.job.legacySome", { ok, failed }) : t("secrets.job.legacyAll", { ok });

// Legacy cells are pushed one machine at a time (see machineGroups).
async function serveLegacy(outcome: BatchOutcome, push: LegacyPush, daemonOf: Record<string, string> = {}): Promise<{ results: BatchCellResult[]; text?: string }> {
  const legacy = extractLegacyCellsForFallback(outcome.results);
  if (legacy.length === 0) return { results: outcome.results };
  const landed = await runGroupedByMachine(
    legacy,
    (cell) => machineKey(cell.target_type, cell.target_id, daemonOf[cell.target_id]),
    (cell) => push(cell).catch(() => false),
  );
  const served = new Map(legacy.map((cell, i) => [cell, landed[i]]));
  const failed = landed.filter((ok) => !ok).length;
  const results = outcome.results.map((r) => (served.get(r) === false ? { ...r, ok: false, error: "legacy_push_failed" } : r));
  return { results, text: legacyPushSummary(legacy.length - failed, failed) };
}

// The failed cells of the scope's finished job run again as a job of their
// own; their results replace the old ones in the session.
export async function retryBatchGrantSession(cfg: HubConfig, options: Omit<StartOptions, "plan">): Promise<BatchOutcome | null> {
  const scope = batchGrantScope(cfg);
  const previous = sessions.get(scope);
  if (!previous?.outcome || running.has(scope)) return null;
  const retry = extractRetryableBatchCells(previous.outcome.results);
  if (retry.groups.length === 0 && retry.legacyPush.length === 0) return previous.outcome;
  const base = previous.outcome.results;
  const pushed = options.legacyPush
    ? await runGroupedByMachine(
        retry.legacyPush,
        (cell) => machineKey(cell.target_type, cell.target_id),
        async (cell) => ({ ...cell, ...((await options.legacyPush?.(cell).catch(() => false)) ? { ok: true, error: undefined } : {}) }),
      )
    : [];
  const fresh = retry.groups.length > 0 ? (await startBatchGrantJob(cfg, { ...options, plan: { groups: retry.groups } })).results : [];
  const results = mergeBatchRetryResults(base, [...pushed, ...fresh]);
  const summary = summarizeBatchResults(results);
  const outcome: BatchOutcome = { ok: results.every((r) => r.ok || r.error === "target_env_conflict"), results, summary };
  const now = options.now ?? Date.now;
  sessions.set(scope, { ...(sessions.get(scope) ?? previous), phase: outcome.ok ? "done" : "failed", outcome, finishedAt: now() });
  notify(scope);
  return outcome;
}

// The uncertain cells of the scope's session checked again against the
// Hub's grants ("check again" once the settle window has passed).
export async function reconcileBatchGrantSession(cfg: HubConfig, options: { now?: () => number; daemonOf?: Record<string, string> } = {}): Promise<BatchOutcome | null> {
  const scope = batchGrantScope(cfg);
  const session = sessions.get(scope);
  if (!session?.outcome || running.has(scope)) return null;
  const uncertain = session.outcome.results.filter((r) => r.reconciled === "uncertain" || r.error === "reconcile_uncertain");
  if (uncertain.length === 0) return session.outcome;
  const now = options.now ?? Date.now;
  const read = await fetchSecretGrants(cfg);
  const submittedAtMs = Math.min(...uncertain.map((r) => (r.reconcileReadyAt ?? now()) - RECONCILE_SETTLE_WINDOW_MS));
  const checked = reconcileUnknownBatchCells(uncertain, read.ok ? read.grants : null, {
    submittedAtMs,
    nowMs: now(),
    targetEnvName: session.targetEnvName,
    daemonOf: (id) => options.daemonOf?.[id],
  });
  const results = mergeBatchRetryResults(session.outcome.results, checked);
  const outcome: BatchOutcome = { ...session.outcome, results, summary: summarizeBatchResults(results), ok: results.every((r) => r.ok || r.error === "target_env_conflict") };
  if (sessions.get(scope) === session) {
    sessions.set(scope, { ...session, outcome, phase: outcome.ok ? "done" : "failed" });
    notify(scope);
  }
  return outcome;
}

export function startBatchGrantJob(cfg: HubConfig, options: StartOptions): Promise<BatchOutcome> {
  const scope = batchGrantScope(cfg);
  const signature = signatureOf(options.plan);
  const current = running.get(scope);
  if (current) {
    if (sessions.get(scope)?.signature === signature) return current;
    throw new BatchGrantBusyError();
  }
  const now = options.now ?? Date.now;
  const epoch = scopeEpochs.get(scope) ?? 0;
  const clearAtStart = clearEpoch;
  const live = () => (scopeEpochs.get(scope) ?? 0) === epoch && clearEpoch === clearAtStart;
  const session: BatchGrantSession = {
    phase: "running",
    keys: [...new Set(options.plan.groups.flatMap((g) => g.keys.map((k) => k.trim())))],
    targets: targetLabels(options.plan, options.targets),
    ttlSeconds: typeof options.plan.ttlSeconds === "number" && options.plan.ttlSeconds > 0 ? options.plan.ttlSeconds : null,
    targetEnvName: options.plan.targetEnvName,
    progress: null,
    outcome: null,
    startedAt: now(),
    signature,
  };
  sessions.set(scope, session);
  notify(scope);
  const update = (patch: Partial<BatchGrantSession>) => {
    if (!live()) return;
    const next = { ...(sessions.get(scope) ?? session), ...patch };
    sessions.set(scope, next);
    notify(scope);
  };
  const job = (async () => {
    let outcome = await executeBatchSecretGrantsWithFallback(cfg, options.plan, null, {
      ...options.hooks,
      onProgress: (progress) => update({ progress }),
      shouldStop: () => !live(),
    });
    let legacyText: string | undefined;
    if (options.legacyPush && live()) {
      const legacy = await serveLegacy(outcome, options.legacyPush, options.plan.daemonOf);
      if (legacy.results !== outcome.results) outcome = { ...outcome, results: legacy.results, summary: summarizeBatchResults(legacy.results) };
      legacyText = legacy.text;
    }
    update({ phase: outcome.ok ? "done" : "failed", outcome, legacyText, finishedAt: now() });
    return outcome;
  })().finally(() => {
    if (running.get(scope) === job) running.delete(scope);
  });
  running.set(scope, job);
  return job;
}

// Sign-out and account switches end every job; leaving a network ends its own.
registerClearMemoryCacheHook(clearAllBatchGrantSessions);
registerStopScopeHook((cfg) => stopBatchGrantScope(batchGrantScope(cfg)));
