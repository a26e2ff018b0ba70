// A model, variant or agent switch from the chat composer: one write
// against the revision read last, then short read-backs on the change's own
// delay list. The composer does not wait out a restart; a switch the reads
// did not decide stays "unconfirmed" and the next config read shows it.
import { redactSecrets } from "#/platform/redact";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { AGENT_CONFIRM_POLL_DELAYS_MS, ConfigPollRunner, MODEL_CONFIRM_HOT_POLL_DELAYS_MS, RESTART_TIMEOUT_MS, VARIANT_CONFIRM_RETRY_DELAYS_MS } from "./configPoll";
import { markComposerModelSwitchUnsupported } from "./composerConfig";
import { claimNodeConfigWrite, isUncertainNodeConfigWriteResult, type SwitchDeps } from "./modelSwitch";
import { evaluateAgentWriteReadback, evaluateModelWriteReadback, evaluateVariantWriteReadback, type ReadbackVerdict } from "./readback";
import type { NodeConfig } from "#/hub/nodes/config";

export type ComposerChange = { kind: "model"; model: string } | { kind: "variant"; model: string; variant: string | null } | { kind: "agent"; agent: string };

export type ComposerSwitchEnd =
  | { kind: "confirmed"; read: NodeConfig | null }
  | { kind: "rejected"; verdict: ReadbackVerdict; read: NodeConfig | null }
  | { kind: "unconfirmed"; uncertain: boolean; read: NodeConfig | null }
  | { kind: "conflict" }
  | { kind: "blocked" }
  | { kind: "busy" }
  | { kind: "unsupported"; message: string }
  | { kind: "failed"; message: string }
  | { kind: "aborted" };

const patchOf = (change: ComposerChange) =>
  change.kind === "model" ? { model: change.model } : change.kind === "variant" ? { model: change.model, modelVariant: change.variant } : { agent: change.agent };

const delaysOf = (change: ComposerChange): readonly number[] =>
  change.kind === "model" ? MODEL_CONFIRM_HOT_POLL_DELAYS_MS : change.kind === "variant" ? VARIANT_CONFIRM_RETRY_DELAYS_MS : AGENT_CONFIRM_POLL_DELAYS_MS;

export function judgeComposerReadback(change: ComposerChange, request: { baseRevision: number; updateId: string | null }, read: NodeConfig | null): ReadbackVerdict {
  if (change.kind === "model") return evaluateModelWriteReadback({ ...request, model: change.model, requireEffective: true }, read);
  if (change.kind === "variant") return evaluateVariantWriteReadback({ ...request, variant: change.variant }, read);
  return evaluateAgentWriteReadback({ ...request, agent: change.agent }, read);
}

// A switch the read-backs left undecided holds the node's scope: no other
// switch until a later read decides it, or a restart's longest wait passed.
interface Held {
  change: ComposerChange;
  request: { baseRevision: number; updateId: string | null };
  until: number;
}
const held = new Map<string, Held>();
registerClearMemoryCacheHook(() => held.clear());

export function isComposerSwitchUnconfirmed(nodeId: string, now: number): boolean {
  const hold = held.get(nodeId);
  if (hold && hold.until <= now) held.delete(nodeId);
  return held.has(nodeId) && (held.get(nodeId) as Held).until > now;
}

// A later config read of the node: the verdict on the held switch, which is
// released once the read decides it.
export function settleComposerSwitch(nodeId: string, read: NodeConfig | null, now: number): { change: ComposerChange; verdict: ReadbackVerdict } | null {
  if (!isComposerSwitchUnconfirmed(nodeId, now)) return null;
  const hold = held.get(nodeId) as Held;
  const verdict = judgeComposerReadback(hold.change, hold.request, read);
  if (verdict.state !== "pending") held.delete(nodeId);
  return { change: hold.change, verdict };
}

export async function runComposerSwitch(input: { nodeId: string; config: NodeConfig; change: ComposerChange }, deps: SwitchDeps, signal?: AbortSignal): Promise<ComposerSwitchEnd> {
  const { nodeId, config, change } = input;
  if (isComposerSwitchUnconfirmed(nodeId, deps.poll.now())) return { kind: "blocked" };
  const release = claimNodeConfigWrite(nodeId);
  if (!release) return { kind: "blocked" };
  try {
    const reply = await deps.update({ nodeId, baseRevision: config.config_revision, patch: patchOf(change) });
    const uncertain = isUncertainNodeConfigWriteResult(reply);
    if (!reply.ok && !uncertain) {
      if (reply.conflict) return { kind: "conflict" };
      if (/variant_busy|\bbusy\b/i.test(reply.error)) return { kind: "busy" };
      const message = redactSecrets(reply.error);
      if (reply.error.trim() === "unsupported" || reply.unsupported) {
        if (change.kind === "model") markComposerModelSwitchUnsupported(nodeId);
        return { kind: "unsupported", message };
      }
      return { kind: "failed", message };
    }
    // An unconfirmed write may still have landed: the read-backs decide.
    const request = { baseRevision: config.config_revision, updateId: reply.ok && typeof reply.update_id === "string" ? reply.update_id : null };
    let verdict: ReadbackVerdict | null = null;
    const end = await new ConfigPollRunner(deps.poll).run(
      {
        delays: delaysOf(change),
        judge: (read) => {
          verdict = judgeComposerReadback(change, request, read);
          return verdict.state === "confirmed" ? "done" : verdict.state === "rejected" ? "failed" : "wait";
        },
      },
      signal,
    );
    if (end.kind === "aborted") return { kind: "aborted" };
    if (end.kind === "done") return { kind: "confirmed", read: end.read };
    if (end.kind === "failed" && verdict) return { kind: "rejected", verdict, read: end.read };
    held.set(nodeId, { change, request, until: deps.poll.now() + RESTART_TIMEOUT_MS });
    return { kind: "unconfirmed", uncertain, read: end.read };
  } finally {
    release();
  }
}
