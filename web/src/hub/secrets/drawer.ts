// Granting one key from its drawer in the vault list: the chosen targets,
// an optional variable name of its own, an expiry. It runs as the scope's
// batch job, so leaving the drawer does not end it, and a second grant in
// the same network waits its turn; targets too old for Hub grants get the
// key pushed into their own store afterwards.
import type { HubConfig } from "#/hub/config";
import type { GrantTarget } from "./batch";
import { summarizeBatchResults } from "./batch";
import type { BatchOutcome, ExecuteHooks } from "./execute";
import { BatchGrantBusyError, batchGrantScope, getBatchGrantSession, startBatchGrantJob, type LegacyPush } from "./jobs";
import { evaluateBatchTtlAndLegacyTargets } from "./results";

export interface DrawerDistribute {
  key: string;
  targets: readonly GrantTarget[];
  ttlSeconds?: number | null;
  deliveryMode?: string;
  usageScope?: string;
  targetEnvName?: string;
  // False for a Hub that cannot expire grants.
  hubSupportsGrants?: boolean;
  // Legacy targets the person confirmed for a limited expiry.
  confirmedLegacyIds?: ReadonlySet<string>;
}

export interface DrawerOutcome extends BatchOutcome {
  legacyText?: string;
  // Legacy targets left out because they would keep the key past its expiry.
  skippedLegacy: GrantTarget[];
}

const refused = (code: string, error: string, skippedLegacy: GrantTarget[] = []): DrawerOutcome => ({ ok: false, code, error, results: [], summary: summarizeBatchResults([]), skippedLegacy });

export async function executeSingleKeyDrawerDistribute(
  cfg: HubConfig,
  input: DrawerDistribute,
  options: { legacyPush?: LegacyPush; hooks?: Omit<ExecuteHooks, "onProgress" | "shouldStop">; now?: () => number } = {},
): Promise<DrawerOutcome> {
  const key = input.key.trim();
  const name = input.targetEnvName?.trim() || key;
  const check = evaluateBatchTtlAndLegacyTargets(input.ttlSeconds, input.hubSupportsGrants ?? true, input.targets, input.confirmedLegacyIds);
  if (check.blocked) return refused("ttl_unsupported_on_legacy_hub", check.error);
  if (key === "" || check.targets.length === 0) return { ok: true, results: [], summary: summarizeBatchResults([]), skippedLegacy: check.legacyExcluded };
  const daemonOf: Record<string, string> = {};
  for (const x of check.targets) if (x.kind === "node" && x.daemonId) daemonOf[x.nodeId] = x.daemonId;
  const plan = {
    groups: [{ keys: [key], targets: check.targets.map((x) => ({ target_type: x.kind, target_id: x.nodeId })) }],
    ttlSeconds: input.ttlSeconds,
    deliveryMode: input.deliveryMode,
    usageScope: input.usageScope,
    targetEnvName: name !== key ? name : undefined,
    daemonOf,
  };
  let job: Promise<BatchOutcome>;
  try {
    job = startBatchGrantJob(cfg, { plan, targets: check.targets, legacyPush: options.legacyPush, hooks: options.hooks, now: options.now });
  } catch (error) {
    if (error instanceof BatchGrantBusyError) return refused(error.code, error.message, check.legacyExcluded);
    throw error;
  }
  const outcome = await job;
  const legacyText = getBatchGrantSession(batchGrantScope(cfg))?.legacyText;
  return { ...outcome, ...(legacyText ? { legacyText } : {}), skippedLegacy: check.legacyExcluded };
}
