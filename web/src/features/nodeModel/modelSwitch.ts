// A node's model, effort or variant change from the model editor: written
// through the Hub against the revision read last, then confirmed only by
// reading the node's config back. One write per node at a time.
import type { HubConfig } from "#/hub/config";
import { fetchNodeConfig, type NodeConfig } from "#/hub/nodes/config";
import { updateNodeConfig, type ConfigPatch, type ConfigReply } from "#/hub/nodeOps";
import { defaultSleep } from "#/hub/opencodeV2Provider";
import { redactSecrets } from "#/platform/redact";
import { ConfigPollRunner, HOT_REREAD_DELAYS_MS, RESTART_MAX_POLLS, RESTART_POLL_MS, RESTART_TIMEOUT_MS, VARIANT_MAX_POLLS, VARIANT_POLL_MS, VARIANT_TIMEOUT_MS, type ConfigPollDeps, type PollEnd } from "./configPoll";
import { markComposerModelSwitchUnsupported } from "./composerConfig";
import { effectiveModelOf, effortOf, lastUpdateOf, revisionOf, variantOf } from "./readback";

const writing = new Set<string>();
export const isNodeConfigWriteBlocked = (nodeId: string): boolean => writing.has(nodeId);

// The node page and the chat composer share the one-write-per-node rule.
export function claimNodeConfigWrite(nodeId: string): (() => void) | null {
  if (writing.has(nodeId)) return null;
  writing.add(nodeId);
  return () => void writing.delete(nodeId);
}

export interface SwitchDeps {
  update: (request: { nodeId: string; baseRevision: unknown; patch: ConfigPatch }) => Promise<ConfigReply>;
  poll: ConfigPollDeps<NodeConfig>;
}

export function switchDeps(cfg: HubConfig, nodeId: string): SwitchDeps {
  return {
    update: (request) => updateNodeConfig(cfg, request),
    poll: { read: () => fetchNodeConfig(cfg, nodeId), sleep: defaultSleep, now: () => Date.now() },
  };
}

export type SwitchEnd =
  | { kind: "applied"; read: NodeConfig | null }
  | { kind: "timeout"; read: NodeConfig | null }
  | { kind: "conflict" }
  | { kind: "busy"; pending?: true }
  | { kind: "rejected"; read: NodeConfig | null }
  | { kind: "failed"; message: string; unsupported?: boolean }
  | { kind: "aborted" };

// How a read-back wait ended, as the switch reports it: a refusal the node
// recorded is a rejection, an ended wait a time-out with the last read.
function switchEndOf(end: PollEnd<NodeConfig>): SwitchEnd {
  if (end.kind === "aborted") return { kind: "aborted" };
  if (end.kind === "done") return { kind: "applied", read: end.read };
  if (end.kind === "failed") return { kind: "rejected", read: end.read };
  return { kind: "timeout", read: end.read };
}

export const isUncertainNodeConfigWriteResult = (reply: ConfigReply): boolean => !reply.ok && !reply.conflict && reply.uncertain === true;

async function write(nodeId: string, deps: SwitchDeps, config: NodeConfig, patch: ConfigPatch): Promise<{ ok: true; updateId: string | null } | SwitchEnd> {
  const reply = await deps.update({ nodeId, baseRevision: config.config_revision, patch });
  if (reply.ok) return { ok: true, updateId: typeof reply.update_id === "string" ? reply.update_id : null };
  if (reply.conflict) return { kind: "conflict" };
  // An unconfirmed write may still land: the read-back decides.
  if (isUncertainNodeConfigWriteResult(reply)) return { ok: true, updateId: null };
  if (/variant_busy|\bbusy\b/i.test(reply.error)) return { kind: "busy" };
  return { kind: "failed", message: redactSecrets(reply.error), ...(reply.unsupported || reply.error === "unsupported" ? { unsupported: true } : {}) };
}

const refused = (read: NodeConfig | null, updateId: string | null): boolean => {
  const last = read ? lastUpdateOf(read) : null;
  return !!last && (!updateId || last.updateId === updateId) && ["rejected", "failed", "timeout"].includes(last.status);
};

export async function switchModel(
  input: { nodeId: string; config: NodeConfig; model: string; hot: boolean; onWait?: (seconds: number) => void },
  deps: SwitchDeps,
  signal?: AbortSignal,
): Promise<SwitchEnd> {
  const { nodeId, config, model, hot } = input;
  if (writing.has(nodeId)) return { kind: "busy", pending: true };
  writing.add(nodeId);
  try {
    const sent = await write(nodeId, deps, config, { model });
    if (!("ok" in sent)) {
      // The node cannot switch models: neither the page nor the composer offers it again.
      if (sent.kind === "failed" && sent.unsupported) markComposerModelSwitchUnsupported(nodeId);
      return sent;
    }
    // Delivered: the wait is shown from here, not from the first read.
    input.onWait?.(0);
    return await waitForModel({ model, baseRevision: config.config_revision, hot, updateId: sent.updateId, onWait: input.onWait }, deps, signal);
  } finally {
    writing.delete(nodeId);
  }
}

// The read-back part of a switch alone: after a write, or again from a newer
// revision once a timed-out switch is checked later.
export async function waitForModel(
  input: { model: string; baseRevision: number; hot: boolean; updateId: string | null; onWait?: (seconds: number) => void; quick?: boolean },
  deps: Pick<SwitchDeps, "poll">,
  signal?: AbortSignal,
): Promise<SwitchEnd> {
  const { model, hot, updateId } = input;
  const base = input.baseRevision;
  const runner = new ConfigPollRunner(deps.poll);
  if (hot && input.quick !== false) {
    // A hot node answers within a second: read at 300, 600 and 900 ms.
    const quick = await runner.run(
      {
        delays: HOT_REREAD_DELAYS_MS,
        judge: (r) => (refused(r, updateId) ? "failed" : r && (effectiveModelOf(r) || String(r.model ?? "")) === model && (revisionOf(r) > base || effectiveModelOf(r) === model) ? "done" : "wait"),
      },
      signal,
    );
    if (quick.kind === "aborted") return { kind: "aborted" };
    if (quick.kind === "done") return { kind: "applied", read: quick.read };
    if (quick.kind === "failed") return { kind: "rejected", read: quick.read };
  }
  const end = await runner.run(
    {
      delays: [],
      everyMs: RESTART_POLL_MS,
      maxReads: RESTART_MAX_POLLS,
      maxMs: RESTART_TIMEOUT_MS,
      judge: (r) => (refused(r, updateId) ? "failed" : r && effectiveModelOf(r) === model && (revisionOf(r) > base || hot) ? "done" : "wait"),
      onRead: (_r, _n, elapsed) => input.onWait?.(Math.round(elapsed / 1000)),
    },
    signal,
  );
  return switchEndOf(end);
}

export async function switchEffort(input: { nodeId: string; config: NodeConfig; effort: string }, deps: SwitchDeps, signal?: AbortSignal): Promise<SwitchEnd> {
  const { nodeId, config, effort } = input;
  if (writing.has(nodeId)) return { kind: "busy", pending: true };
  writing.add(nodeId);
  try {
    const sent = await write(nodeId, deps, config, { flags: { modelReasoningEffort: effort } });
    if (!("ok" in sent)) return sent;
    const base = config.config_revision;
    const end = await new ConfigPollRunner(deps.poll).run(
      { delays: HOT_REREAD_DELAYS_MS, judge: (r) => (refused(r, sent.updateId) ? "failed" : r && (effortOf(r) === effort.toLowerCase() || revisionOf(r) > base) ? "done" : "wait") },
      signal,
    );
    return switchEndOf(end);
  } finally {
    writing.delete(nodeId);
  }
}


export async function switchVariant(
  input: { nodeId: string; config: NodeConfig; model: string; variant: string | null; onWait?: (seconds: number) => void },
  deps: SwitchDeps,
  signal?: AbortSignal,
): Promise<SwitchEnd> {
  const { nodeId, config, model, variant } = input;
  if (writing.has(nodeId)) return { kind: "busy", pending: true };
  writing.add(nodeId);
  try {
    const sent = await write(nodeId, deps, config, { model, modelVariant: variant });
    if (!("ok" in sent)) return sent;
    const end = await new ConfigPollRunner(deps.poll).run(
      {
        delays: [],
        everyMs: VARIANT_POLL_MS,
        maxReads: VARIANT_MAX_POLLS,
        maxMs: VARIANT_TIMEOUT_MS,
        judge: (r) => (refused(r, sent.updateId) ? "failed" : r && variantOf(r) === (variant || null) && revisionOf(r) > config.config_revision ? "done" : "wait"),
        onRead: (_r, _n, elapsed) => input.onWait?.(Math.round(elapsed / 1000)),
      },
      signal,
    );
    return switchEndOf(end);
  } finally {
    writing.delete(nodeId);
  }
}

export const isValidVariant = (v: string): boolean => v.length >= 1 && v.length <= 200 && !/[\s\p{Cc}]/u.test(v);

// A read after a timed-out switch: the model arrived, or the node moved to a
// newer revision without it (the wait starts again from there), or nothing.
export function recheckAfterTimeout(request: { model: string; baseRevision: number }, read: NodeConfig | null): { kind: "applied" } | { kind: "restart"; baseRevision: number } | { kind: "still" } {
  if (!read) return { kind: "still" };
  if (effectiveModelOf(read) === request.model) return { kind: "applied" };
  return revisionOf(read) > request.baseRevision ? { kind: "restart", baseRevision: revisionOf(read) } : { kind: "still" };
}
