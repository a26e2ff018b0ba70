// Whether a node took a configuration write, judged only from the config it
// reports back afterwards. Pure: runners decide when to read, these decide
// what a read means.
type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export type ReadbackState = "pending" | "confirmed" | "rejected";
export interface ReadbackVerdict {
  state: ReadbackState;
  reason: string;
  detail?: string;
}

export interface WriteRequest {
  baseRevision: number;
  updateId?: string | null;
}

const pending = (reason: string, detail?: string): ReadbackVerdict => (detail ? { state: "pending", reason, detail } : { state: "pending", reason });
const rejected = (reason: string, detail?: string): ReadbackVerdict => (detail ? { state: "rejected", reason, detail } : { state: "rejected", reason });
const confirmed = (reason = "applied"): ReadbackVerdict => ({ state: "confirmed", reason });

const REFUSED = new Set(["rejected", "failed", "timeout"]);

interface LastUpdate {
  updateId: string;
  status: string;
  terminal: boolean;
}

export function lastUpdateOf(readback: Doc): LastUpdate | null {
  const last = readback.last_update;
  if (!isObject(last)) return null;
  const status = str(last.status).toLowerCase();
  const terminal = typeof last.terminal === "boolean" ? last.terminal : status === "applied" || REFUSED.has(status);
  return { updateId: str(last.update_id), status, terminal };
}

export const revisionOf = (readback: Doc): number => (typeof readback.config_revision === "number" ? readback.config_revision : -1);
export const effectiveModelOf = (readback: Doc): string => str(readback.model_effective);
export const configuredModelOf = (readback: Doc): string => str(readback.model);
export const variantOf = (readback: Doc): string | null => str(readback.modelVariant) || null;

// The gates every write shares: a read at all, then (without an update id)
// a revision past the base, or (with one) the node naming this update.
function gate(request: WriteRequest, readback: Doc | null): { verdict: ReadbackVerdict } | { last: LastUpdate | null } {
  if (!readback) return { verdict: pending("no_readback") };
  const last = lastUpdateOf(readback);
  if (request.updateId) {
    if (!last || last.updateId !== request.updateId) return { verdict: pending("update_id_mismatch") };
  } else if (revisionOf(readback) <= request.baseRevision) {
    return { verdict: pending("awaiting_revision_advance") };
  }
  if (last && REFUSED.has(last.status)) return { verdict: rejected(`update_${last.status}`) };
  return { last };
}

const appliedAndTerminal = (last: LastUpdate | null) => last !== null && last.status === "applied" && last.terminal;

// When the node must report the model it runs: an applied update without
// it is only an acknowledgement.
export function confirmComposerModelSwitch(requested: string, readback: Doc | null): ReadbackVerdict {
  if (!readback || Object.keys(readback).length === 0) return rejected("empty_readback", "节点配置读回为空");
  const effective = effectiveModelOf(readback);
  if (!effective) return pending("acknowledged_without_effective", "last_update=applied；节点未回报 model_effective");
  if (effective !== requested) return rejected("effective_model_mismatch", `model_effective=${effective} 与请求 ${requested} 不一致`);
  return confirmed();
}

export function evaluateModelWriteReadback(request: WriteRequest & { model: string; requireEffective?: boolean }, readback: Doc | null): ReadbackVerdict {
  const gated = gate(request, readback);
  if ("verdict" in gated) return gated.verdict;
  const doc = readback as Doc;
  const { last } = gated;
  if (request.updateId) {
    if (!appliedAndTerminal(last)) return pending("awaiting_apply");
    if (request.requireEffective) return confirmComposerModelSwitch(request.model, doc);
    return (effectiveModelOf(doc) || configuredModelOf(doc)) === request.model ? confirmed() : pending("awaiting_model");
  }
  const model = effectiveModelOf(doc) || configuredModelOf(doc);
  if (model !== request.model) return pending("awaiting_model");
  return last === null || appliedAndTerminal(last) ? confirmed() : pending("awaiting_apply");
}

// An applied variant write: the node must report the variant it now uses
// (none, after a clear).
export function confirmComposerVariantSwitch(requested: string | null, readback: Doc | null): ReadbackVerdict {
  if (!readback || Object.keys(readback).length === 0) return rejected("empty_readback", "节点配置读回为空");
  if (!("modelVariant" in readback) && !("model_variant" in readback)) return pending("acknowledged_without_variant", "last_update=applied；节点未回报 modelVariant");
  const now = variantOf(readback) ?? (str(readback.model_variant) || null);
  const wanted = requested?.trim() || null;
  if (now === wanted) return confirmed();
  return rejected("variant_mismatch_after_apply", `modelVariant=${now ?? "null"} 与请求 ${wanted ?? "null"} 不一致`);
}

export function evaluateVariantWriteReadback(request: WriteRequest & { variant: string | null }, readback: Doc | null): ReadbackVerdict {
  const gated = gate(request, readback);
  if ("verdict" in gated) return gated.verdict;
  const doc = readback as Doc;
  const { last } = gated;
  const matches = variantOf(doc) === (request.variant || null);
  if (appliedAndTerminal(last)) return confirmComposerVariantSwitch(request.variant, doc);
  if (!request.updateId && last === null && matches) return confirmed();
  return pending("awaiting_apply");
}

export function evaluateAgentWriteReadback(request: WriteRequest & { agent: string }, readback: Doc | null): ReadbackVerdict {
  const gated = gate(request, readback);
  if ("verdict" in gated) return gated.verdict;
  const doc = readback as Doc;
  const { last } = gated;
  const matches = str(doc.agent) === request.agent;
  if (appliedAndTerminal(last)) return matches ? confirmed() : rejected("agent_mismatch_after_apply");
  if (!request.updateId && last === null && matches) return confirmed();
  return pending("awaiting_apply");
}

export const effortOf = (readback: Doc): string => {
  const flags = isObject(readback.flags) ? readback.flags : {};
  return str(flags.modelReasoningEffort ?? readback.model_reasoning_effort).toLowerCase();
};

// A Codex reasoning change: the node's own update record decides, and an
// update newer than ours that already finished means ours was replaced.
export function codexChangeStatus(request: WriteRequest & { nodeId: string; effort: string; hot: boolean }, readback: Doc | null): ReadbackVerdict {
  if (!readback || str(readback.node_id) !== request.nodeId || revisionOf(readback) < request.baseRevision) return pending("awaiting_readback");
  const last = lastUpdateOf(readback);
  const effortMatches = effortOf(readback) === request.effort.toLowerCase();
  if (request.updateId) {
    if (!last || last.updateId !== request.updateId) {
      return last && last.terminal && revisionOf(readback) > request.baseRevision ? rejected("superseded") : pending("update_id_mismatch");
    }
    if (REFUSED.has(last.status)) return rejected(`update_${last.status}`);
    return appliedAndTerminal(last) && effortMatches ? confirmed() : pending("awaiting_apply");
  }
  if (!request.hot && revisionOf(readback) <= request.baseRevision) return pending("awaiting_revision_advance");
  return effortMatches ? confirmed() : pending("awaiting_apply");
}
