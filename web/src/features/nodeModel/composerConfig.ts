// The chat composer's view of a node's config: read when the composer needs
// it (none yet, marked stale, or older than 35 s), kept across a failed read
// so the chip still shows the last model, and dropped to "unauthorized" when
// the read says the session is gone.
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { COMPOSER_CONFIG_FRESHNESS_MS } from "./configPoll";

type Doc = Record<string, unknown>;
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export type ComposerConfigStatus = "idle" | "ready" | "error" | "unauthorized";

export interface ComposerConfigEntry {
  nodeId: string;
  fetchedAt: number;
  stale: boolean;
  config: Doc | null;
  // The model the node runs (its trimmed `model_effective`).
  model: string;
  hasVariantField: boolean;
  modelVariant: string | null;
  variantCapable: boolean;
}

export interface ComposerConfigState {
  status: ComposerConfigStatus;
  entry: ComposerConfigEntry | null;
}

export const IDLE_COMPOSER_CONFIG: ComposerConfigState = { status: "idle", entry: null };

export function shouldRefreshComposerConfig(state: ComposerConfigState, nodeId: string, now: number): boolean {
  const entry = state.entry;
  if (!entry || entry.nodeId !== nodeId) return true;
  return entry.stale || now - entry.fetchedAt >= COMPOSER_CONFIG_FRESHNESS_MS;
}

const has = (doc: Doc, key: string) => Object.prototype.hasOwnProperty.call(doc, key);

// A read for another node than the composer's is not applied.
export function applyScopedConfigReadback(state: ComposerConfigState, nodeId: string, config: Doc | null, now: number): ComposerConfigState {
  if (config && str(config.node_id) && str(config.node_id) !== nodeId) return state;
  const variantField = config ? has(config, "modelVariant") || has(config, "model_variant") : false;
  const variant = config ? str(config.modelVariant) || str(config.model_variant) || null : null;
  return {
    status: "ready",
    entry: {
      nodeId,
      fetchedAt: now,
      stale: false,
      config,
      model: config ? str(config.model_effective) : "",
      hasVariantField: variantField,
      modelVariant: variant,
      variantCapable: !!config && (config.opencode_variant_config_capable === true || config.variant_capable === true),
    },
  };
}

export function applyScopedConfigFailure(state: ComposerConfigState, error: unknown): ComposerConfigState {
  const entry = state.entry ? { ...state.entry, stale: true } : null;
  return { status: isConfigAuthLossError(error) ? "unauthorized" : "error", entry };
}

const AUTH_LOSS = /\b40[13]\b|unauthori[sz]ed|forbidden|access denied|token_invalid|invalid_token/i;

export function isConfigAuthLossError(error: unknown): boolean {
  const text =
    typeof error === "string"
      ? error
      : error instanceof Error
        ? error.message
        : typeof error === "object" && error !== null
          ? [(error as Doc).status, (error as Doc).error, (error as Doc).message].map((v) => (v === undefined || v === null ? "" : String(v))).join(" ")
          : "";
  return AUTH_LOSS.test(text);
}

// Nodes that refused a model switch as "unsupported": the composer stops
// offering it for them until the caches are cleared.
const unsupported = new Set<string>();
export const composerModelSwitchUnsupported = (nodeId: string): boolean => unsupported.has(nodeId);
export const markComposerModelSwitchUnsupported = (nodeId: string): void => void unsupported.add(nodeId);
registerClearMemoryCacheHook(() => unsupported.clear());
