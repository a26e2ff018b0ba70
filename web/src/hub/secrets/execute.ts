// Running a batch grant: the request chunks one after another, a Hub that is
// busy with another batch waited for, an older Hub served grant by grant,
// and a chunk whose answer was lost checked against the grants the Hub
// holds, so that nothing is reported as done or failed on a guess.
import type { HubConfig } from "#/hub/config";
import { stoppableSleep } from "#/hub/timers";
import { registerTranslations, t } from "#/i18n/translate";
import {
  chunkBatchCellGroups,
  formatCustomEnvConflictMessage,
  grantIndexKey,
  indexGrantsInForce,
  MAX_TOTAL_BATCH_CELLS,
  RECONCILE_SETTLE_WINDOW_MS,
  reconcileUnknownBatchCells,
  summarizeBatchResults,
  type BatchCellGroup,
  type BatchCellResult,
  type BatchChunk,
  type BatchSummary,
  type SecretGrant,
} from "./batch";
import { createSecretGrantsApi, createSecretGrantsBatchApi, fetchSecretGrants, type GrantTargetRef } from "./grants";

registerTranslations({
  "secrets.run.chunk": ["正在执行第 {i}/{n} 批（已完成 {done}/{total} 项）…", "Running batch {i}/{n} ({done}/{total} done)…"],
  "secrets.run.single": ["正在向服务端提交 {keys} 把密钥 × {targets} 个目标（共 {cells} 项）…", "Sending {keys} keys × {targets} targets ({cells} cells)…"],
  "secrets.run.retry": [
    "服务端正在处理上一批，{seconds} 秒后重试第 {i}/{n} 批（第 {r}/{max} 次）…",
    "The server is still on the last batch; retrying batch {i}/{n} in {seconds} s (attempt {r}/{max})…",
  ],
  "secrets.run.stopped": ["会话已切换，已停止发送剩余批量授权", "The session changed; the remaining batches were not sent"],
  "secrets.run.aborted": ["已取消剩余批次，已完成的授权已保留", "The remaining batches were cancelled; finished grants are kept"],
  "secrets.run.tooMany": ["单次批量授权最多支持 {max} 项（当前 {n} 项），请适当减少选择后再试", "One batch grant allows at most {max} cells (now {n}); choose fewer and try again"],
  "secrets.run.settling": [
    "服务端批量写入可能尚未结束（最长约 20 秒），请稍后点击「重新核对」确认剩余项",
    "The server may still be writing the batch (up to about 20 seconds); press “Check again” shortly to confirm the rest",
  ],
  "secrets.run.offline": [
    "暂时连不上服务端，还不确定刚才的授权是否已生效，请联网后点击「重新核对」",
    "The server cannot be reached, so it is not certain the grants took effect; press “Check again” once online",
  ],
  "secrets.run.reconciled": [
    "刚才请求超时，已向服务端核对每项状态：已生效的不会重复操作，没生效的可一键重试",
    "The request timed out; each cell was checked with the server. Those in effect are not repeated, the rest can be retried at once",
  ],
  "secrets.run.legacy": ["正在以旧版兼容模式逐条授权（第 {i}/{n} 把：{key}）…", "Granting one by one in compatibility mode (key {i}/{n}: {key})…"],
  "secrets.run.legacyDone": ["旧版兼容模式已完成（{n}/{n}）", "Compatibility mode finished ({n}/{n})"],
  "secrets.run.ttlLegacy": ["这个 Hub 不支持有效期，授权会一直有效，已取消限时授权，请改为「永久」后再提交", "This Hub has no expiry, so a grant would last forever; the timed grant was cancelled. Choose “Forever” and submit again"],
  "secrets.run.readFailed": ["读不到现有授权，请重试", "Cannot read the current grants; try again"],
});

export const DEFAULT_409_RETRY_DELAY_MS = 2000;
export const DEFAULT_409_MAX_RETRIES = 3;

export interface BatchPlan {
  groups: BatchCellGroup[];
  ttlSeconds?: number | null;
  deliveryMode?: string;
  usageScope?: string;
  // A variable name other than the key, for a single key only.
  targetEnvName?: string;
  // Node id → its machine's node id, for cells a machine's grant covers.
  daemonOf?: Record<string, string>;
}

export interface BatchProgress {
  stage: "chunk" | "retry" | "fallback" | "reconcile" | "done";
  completed: number;
  total: number;
  label: string;
}

export interface ExecuteHooks {
  onProgress?: (progress: BatchProgress) => void;
  // A stop requested from outside (the session changed): checked before and after every request.
  shouldStop?: () => boolean;
  sleep?: (ms: number, signal?: AbortSignal | null) => Promise<void>;
  now?: () => number;
  retryDelayMs?: number;
}

export interface BatchOutcome {
  ok: boolean;
  code?: string;
  error?: string;
  results: BatchCellResult[];
  summary: BatchSummary;
  usedFallback?: boolean;
  // When the Hub may still be writing, the time a recheck can be trusted.
  reconcileReadyAt?: number;
}

type Cell = { vault_key: string; target_type: "node" | "daemon"; target_id: string };


const limitedTtl = (plan: BatchPlan) => typeof plan.ttlSeconds === "number" && plan.ttlSeconds > 0;
const cellsOf = (keys: readonly string[], targets: readonly GrantTargetRef[]): Cell[] => keys.flatMap((vault_key) => targets.map((x) => ({ vault_key, ...x })));
const failedCell = (c: Cell, error: string, message?: string): BatchCellResult => (message ? { ...c, ok: false, error, message } : { ...c, ok: false, error });

function outcome(results: BatchCellResult[], extra: Partial<BatchOutcome> = {}): BatchOutcome {
  const ok = extra.ok ?? results.every((r) => r.ok || r.error === "target_env_conflict");
  return { results, summary: summarizeBatchResults(results), ...extra, ok };
}

// How a cell stands against the grants in force before anything is sent:
// already so, through the node's machine, in conflict, or still to create.
function classify(cell: Cell, name: string, index: Map<string, SecretGrant>, daemonOf: Record<string, string>): BatchCellResult | null {
  const own = index.get(grantIndexKey(cell.target_type, cell.target_id, name));
  const hostId = cell.target_type === "node" ? daemonOf[cell.target_id] : undefined;
  const host = !own && hostId ? index.get(grantIndexKey("daemon", hostId, name)) : undefined;
  const found = own ?? host;
  if (!found) return null;
  if (found.vault_key === cell.vault_key) {
    const r: BatchCellResult = { ...cell, ok: true, unchanged: true, grant_id: found.grant_id };
    if (host) r.inherited = true;
    return r;
  }
  return {
    ...cell,
    ok: false,
    error: "target_env_conflict",
    message: formatCustomEnvConflictMessage(found.vault_key),
    conflict_vault_key: found.vault_key,
    conflict_source: host ? "daemon" : cell.target_type,
  };
}

interface Runner {
  cfg: HubConfig;
  plan: BatchPlan;
  signal?: AbortSignal | null;
  hooks: ExecuteHooks;
  now: () => number;
  sleep: (ms: number, signal?: AbortSignal | null) => Promise<void>;
  daemonOf: Record<string, string>;
}

async function reconcile(run: Runner, cells: Cell[], submittedAtMs: number, name: string | undefined, preSubmit?: readonly SecretGrant[]): Promise<BatchCellResult[]> {
  run.hooks.onProgress?.({ stage: "reconcile", completed: 0, total: cells.length, label: t("secrets.batchApi.outcomeUnknown") });
  const read = await fetchSecretGrants(run.cfg, { signal: run.signal });
  return reconcileUnknownBatchCells(cells, read.ok ? read.grants : null, {
    preSubmitGrants: preSubmit,
    targetEnvName: name,
    submittedAtMs,
    nowMs: run.now(),
    daemonOf: (id) => run.daemonOf[id],
  });
}

function finishUncertain(run: Runner, results: BatchCellResult[], submittedAtMs: number, extra: Partial<BatchOutcome> = {}): BatchOutcome {
  const unsettled = results.some((r) => !r.ok && r.error !== "target_env_conflict");
  if (!unsettled) return outcome(results, { ...extra, ok: true });
  const uncertain = results.some((r) => r.reconciled === "uncertain");
  if (uncertain) {
    const open = run.now() - submittedAtMs < RECONCILE_SETTLE_WINDOW_MS;
    const readyAt = results.find((r) => r.reconcileReadyAt !== undefined)?.reconcileReadyAt;
    return outcome(results, { ...extra, ok: false, code: "outcome_uncertain", error: t(open ? "secrets.run.settling" : "secrets.run.offline"), reconcileReadyAt: readyAt });
  }
  return outcome(results, { ...extra, ok: false, code: "reconciled_partial", error: t("secrets.run.reconciled") });
}

// One key to some targets through the single-grant call: read, classify,
// create the rest. An older Hub without grants at all serves them by the
// legacy push, which the job runs afterwards.
async function grantOneKey(
  run: Runner,
  key: string,
  targets: GrantTargetRef[],
  name: string,
  readFailCode = "grants_read_failed",
): Promise<{ results: BatchCellResult[]; stop?: BatchOutcome; lost?: number }> {
  const cells = cellsOf([key], targets);
  const read = await fetchSecretGrants(run.cfg, { key, signal: run.signal });
  if (!read.ok) {
    if (read.unsupported) {
      if (limitedTtl(run.plan)) return { results: [], stop: outcome(cells.map((c) => failedCell(c, "ttl_unsupported_on_legacy_hub")), { ok: false, code: "ttl_unsupported_on_legacy_hub", error: t("secrets.run.ttlLegacy") }) };
      return { results: cells.map((c) => ({ ...c, ok: true, created: true, legacy: true })) };
    }
    return { results: cells.map((c) => failedCell(c, readFailCode, read.error || t("secrets.run.readFailed"))) };
  }
  const index = indexGrantsInForce(read.grants, run.now());
  const settled = new Map<string, BatchCellResult>();
  for (const c of cells) {
    const r = classify(c, name, index, run.daemonOf);
    if (r) settled.set(c.target_id + "\u0000" + c.target_type, r);
  }
  const rest = targets.filter((x) => !settled.has(x.target_id + "\u0000" + x.target_type));
  const ordered = () => cells.map((c) => settled.get(c.target_id + "\u0000" + c.target_type) as BatchCellResult);
  if (rest.length === 0) return { results: ordered() };
  if (run.hooks.shouldStop?.()) {
    for (const x of rest) settled.set(x.target_id + "\u0000" + x.target_type, failedCell({ vault_key: key, ...x }, "not_attempted"));
    return { results: ordered(), stop: outcome(ordered(), { ok: false, code: "stopped", error: t("secrets.run.stopped") }) };
  }
  const submittedAt = run.now();
  const created = await createSecretGrantsApi(run.cfg, { vault_key: key, target_env_name: name, targets: rest, ttl_seconds: run.plan.ttlSeconds ?? undefined });
  if (created.ok) {
    const before = new Set(read.grants.map((g) => g.grant_id));
    const legacy = new Set(created.legacy_targets.map((x) => x.target_type + ":" + x.target_id));
    for (const x of rest) {
      const grant = created.grants.find((g) => g.target_type === x.target_type && g.target_id === x.target_id);
      const existed = grant !== undefined && before.has(grant.grant_id);
      const r: BatchCellResult = { vault_key: key, ...x, ok: true, ...(existed ? { unchanged: true } : { created: true }) };
      if (grant) r.grant_id = grant.grant_id;
      if (legacy.has(x.target_type + ":" + x.target_id)) r.legacy = true;
      settled.set(x.target_id + "\u0000" + x.target_type, r);
    }
    return { results: ordered() };
  }
  if (created.outcomeUnknown) {
    const again = await reconcile(run, cellsOf([key], rest), submittedAt, name, read.grants);
    for (const r of again) settled.set(r.target_id + "\u0000" + r.target_type, r);
    return { results: ordered(), lost: submittedAt };
  }
  if (created.unsupported) {
    if (limitedTtl(run.plan)) return { results: [], stop: outcome(cells.map((c) => failedCell(c, "ttl_unsupported_on_legacy_hub")), { ok: false, code: "ttl_unsupported_on_legacy_hub", error: t("secrets.run.ttlLegacy") }) };
    for (const x of rest) settled.set(x.target_id + "\u0000" + x.target_type, { vault_key: key, ...x, ok: true, created: true, legacy: true });
    return { results: ordered() };
  }
  // Several targets refused together may hide one bad target: one at a time.
  const perTarget = rest.length > 1 && (created.status === 400 || created.status === 404) && created.code !== "vault_key_missing";
  if (perTarget) {
    for (const x of rest) {
      const single = await grantOneKey(run, key, [x], name, readFailCode);
      for (const r of single.results) settled.set(r.target_id + "\u0000" + r.target_type, r);
      if (single.stop) return { results: ordered(), stop: single.stop };
    }
    return { results: ordered() };
  }
  const code = ["vault_key_missing", "target_node_not_found", "grant_target_unsupported"].includes(created.code ?? "") ? (created.code as string) : "grant_write_failed";
  for (const x of rest) settled.set(x.target_id + "\u0000" + x.target_type, failedCell({ vault_key: key, ...x }, code, created.error));
  return { results: ordered() };
}

async function singleGrantFallback(run: Runner, chunks: BatchChunk[], total: number): Promise<BatchOutcome> {
  const byKey = new Map<string, GrantTargetRef[]>();
  for (const chunk of chunks) for (const key of chunk.vault_keys) byKey.set(key, [...(byKey.get(key) ?? []), ...chunk.targets]);
  const keys = [...byKey.keys()];
  const results: BatchCellResult[] = [];
  let lostAt: number | undefined;
  for (const [i, key] of keys.entries()) {
    if (run.hooks.shouldStop?.() || run.signal?.aborted) {
      for (const k of keys.slice(i)) for (const c of cellsOf([k], byKey.get(k) ?? [])) results.push(failedCell(c, "not_attempted"));
      return outcome(results, { ok: false, code: run.signal?.aborted ? "aborted" : "stopped", error: t(run.signal?.aborted ? "secrets.run.aborted" : "secrets.run.stopped"), usedFallback: true });
    }
    run.hooks.onProgress?.({ stage: "fallback", completed: results.length, total, label: t("secrets.run.legacy", { i: i + 1, n: keys.length, key }) });
    const one = await grantOneKey(run, key, byKey.get(key) ?? [], key, "grant_write_failed");
    if (one.stop) return { ...one.stop, usedFallback: true };
    if (one.lost !== undefined) lostAt = one.lost;
    results.push(...one.results);
  }
  run.hooks.onProgress?.({ stage: "done", completed: results.length, total, label: t("secrets.run.legacyDone", { n: keys.length }) });
  return lostAt !== undefined ? finishUncertain(run, results, lostAt, { usedFallback: true }) : outcome(results, { usedFallback: true });
}

export async function executeBatchSecretGrantsWithFallback(cfg: HubConfig, plan: BatchPlan, signal?: AbortSignal | null, hooks: ExecuteHooks = {}): Promise<BatchOutcome> {
  const run: Runner = { cfg, plan, signal, hooks, now: hooks.now ?? Date.now, sleep: hooks.sleep ?? stoppableSleep, daemonOf: plan.daemonOf ?? {} };
  const only = plan.groups.length === 1 && plan.groups[0].keys.length === 1 ? plan.groups[0] : null;
  if (only && plan.targetEnvName && plan.targetEnvName !== only.keys[0].trim()) {
    const one = await grantOneKey(run, only.keys[0].trim(), only.targets, plan.targetEnvName);
    if (one.stop) return one.stop;
    return one.lost !== undefined ? finishUncertain(run, one.results, one.lost) : outcome(one.results);
  }

  const chunks = chunkBatchCellGroups(plan.groups);
  const total = chunks.reduce((n, c) => n + c.vault_keys.length * c.targets.length, 0);
  if (total === 0) return outcome([], { ok: true });
  if (total > MAX_TOTAL_BATCH_CELLS) return outcome([], { ok: false, code: "invalid", error: t("secrets.run.tooMany", { max: MAX_TOTAL_BATCH_CELLS, n: total }) });

  const results: BatchCellResult[] = [];
  const notAttempted = (from: number) => chunks.slice(from).flatMap((c) => cellsOf(c.vault_keys, c.targets).map((cell) => failedCell(cell, "not_attempted")));
  const retryDelay = hooks.retryDelayMs ?? DEFAULT_409_RETRY_DELAY_MS;
  for (const [i, chunk] of chunks.entries()) {
    const label =
      chunks.length === 1
        ? t("secrets.run.single", { keys: chunk.vault_keys.length, targets: chunk.targets.length, cells: total })
        : t("secrets.run.chunk", { i: i + 1, n: chunks.length, done: results.length, total });
    hooks.onProgress?.({ stage: "chunk", completed: results.length, total, label });
    if (hooks.shouldStop?.()) return outcome([...results, ...notAttempted(i)], { ok: false, code: "stopped", error: t("secrets.run.stopped") });
    if (signal?.aborted) return outcome([...results, ...notAttempted(i)], { ok: false, code: "aborted", error: t("secrets.run.aborted") });

    const body = { vault_keys: chunk.vault_keys, targets: chunk.targets, ttl_seconds: plan.ttlSeconds ?? undefined, delivery_mode: plan.deliveryMode, usage_scope: plan.usageScope };
    let submittedAt = run.now();
    let answer = await createSecretGrantsBatchApi(cfg, body, signal);
    for (let retry = 1; !answer.ok && answer.code === "batch_in_progress" && chunks.length > 1 && retry <= DEFAULT_409_MAX_RETRIES; retry += 1) {
      hooks.onProgress?.({
        stage: "retry",
        completed: results.length,
        total,
        label: t("secrets.run.retry", { seconds: Math.round(retryDelay / 1000), i: i + 1, n: chunks.length, r: retry, max: DEFAULT_409_MAX_RETRIES }),
      });
      await run.sleep(retryDelay, signal);
      if (hooks.shouldStop?.()) return outcome([...results, ...notAttempted(i)], { ok: false, code: "stopped", error: t("secrets.run.stopped") });
      if (signal?.aborted) return outcome([...results, ...notAttempted(i)], { ok: false, code: "aborted", error: t("secrets.run.aborted") });
      submittedAt = run.now();
      answer = await createSecretGrantsBatchApi(cfg, body, signal);
    }
    if (answer.ok) {
      results.push(...answer.results);
      if (hooks.shouldStop?.() && i + 1 < chunks.length) return outcome([...results, ...notAttempted(i + 1)], { ok: false, code: "stopped", error: t("secrets.run.stopped") });
      continue;
    }
    if (answer.fallbackAllowed && i === 0) return singleGrantFallback(run, chunks, total);
    if (answer.outcomeUnknown) {
      const checked = await reconcile(run, cellsOf(chunk.vault_keys, chunk.targets), submittedAt, undefined);
      return finishUncertain(run, [...results, ...checked, ...notAttempted(i + 1)], submittedAt);
    }
    if (answer.partial) results.push(...answer.partial.results);
    else if (chunks.length > 1) {
      const code = answer.code === "batch_in_progress" ? "not_attempted" : "grant_write_failed";
      results.push(...cellsOf(chunk.vault_keys, chunk.targets).map((c) => failedCell(c, code, code === "grant_write_failed" ? answer.error : undefined)));
    }
    return outcome([...results, ...notAttempted(i + 1)], { ok: false, code: answer.code, error: answer.error });
  }
  hooks.onProgress?.({ stage: "done", completed: results.length, total, label: "" });
  return outcome(results);
}
