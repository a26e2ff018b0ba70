import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { ABORT_TIMER_MS, runWithAbortTimer } from "#/hub/timers";
import { parseGrokModelContexts, parseGrokModelEfforts, parseGrokModels, parseGrokQuotaSnapshot } from "./grok";

type Reply = Record<string, unknown>;
export type NodeConfig = Record<string, unknown> & { node_id: string; config_revision: number };

const LOGIN_STATES = ["logged_in", "expired", "needs_login"];
const TRUE_ONLY_FLAGS = [
  "config_update_capable",
  "opencode_agent_config_capable",
  "opencode_variant_config_capable",
  "agy_hot_model_capable",
  "codex_hot_config_capable",
  "grok_login_capable",
  "grok_hot_config_capable",
  "grok_hot_model_capable",
];

const isObject = (v: unknown): v is Reply => typeof v === "object" && v !== null && !Array.isArray(v);
const isText = (v: unknown): v is string => typeof v === "string";
const textOrNull = (v: unknown): string | null => (isText(v) ? v : null);
const trimmedOrNull = (v: unknown): string | null => (isText(v) && v.trim() ? v.trim() : null);
const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter(isText) : []);
const finiteOrNull = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

export function normalizeCodexModelSource(value: unknown): Reply | null | undefined {
  if (value === null) return null;
  if (!isObject(value)) return undefined;
  const kind = value.kind;
  if (kind !== "official_account" && kind !== "hub_provider") return undefined;
  const hub = kind === "hub_provider";
  const providerId = trimmedOrNull(value.provider_id);
  if (hub && !providerId) return undefined;
  const protocol = value.protocol === "openai-responses" || value.protocol === "openai-chat-completions" ? value.protocol : null;
  const out: Reply = { kind };
  if (hub) out.provider_id = providerId;
  Object.assign(out, {
    provider_label: trimmedOrNull(value.provider_label),
    protocol: hub ? protocol : null,
    model: trimmedOrNull(value.model),
    revision: finiteOrNull(value.revision),
    generation: finiteOrNull(value.generation),
    updated_at: finiteOrNull(value.updated_at),
    pending: value.pending === true,
  });
  return out;
}

function lastUpdate(value: unknown): Reply | null {
  if (!isObject(value)) return null;
  const pick = (k: string) => (value[k] === undefined ? null : value[k]);
  return {
    update_id: pick("update_id"),
    status: pick("status"),
    observed_status: pick("observed_status"),
    terminal: value.terminal === true,
    requested_model: pick("requested_model"),
    error: pick("error"),
  };
}

// The configuration as the screens use it; null when the reply is not one.
export function normalizeNodeConfig(reply: unknown, nodeId: string): NodeConfig | null {
  if (!isObject(reply) || reply.ok === false) return null;
  const revision = reply.config_revision;
  if (typeof revision !== "number" || !Number.isFinite(revision)) return null;
  const snapshot = isObject(reply.config_snapshot) ? reply.config_snapshot : {};
  const out: NodeConfig = {
    node_id: isText(reply.node_id) ? reply.node_id : nodeId,
    alias: reply.alias,
    config_revision: revision,
    model: textOrNull(reply.model),
    flags: isObject(reply.flags) ? reply.flags : {},
    agent: reply.agent,
    agents: texts(reply.agents),
    model_effective: reply.model_effective,
    modelVariant: textOrNull(reply.modelVariant),
  };
  for (const flag of TRUE_ONLY_FLAGS) out[flag] = reply[flag] === true;
  if (reply.codex_login_capable === true) out.codex_login_capable = true;
  if (reply.codex_login_state === null || LOGIN_STATES.includes(reply.codex_login_state as string)) out.codex_login_state = reply.codex_login_state;
  if (reply.codex_account === null || isText(reply.codex_account)) out.codex_account = reply.codex_account;
  if (reply.codex_quota === null || isObject(reply.codex_quota)) out.codex_quota = reply.codex_quota;
  if (reply.codex_provider_switch_capable === true) out.codex_provider_switch_capable = true;
  else if (reply.codex_provider_switch_capable === null || reply.codex_provider_switch_capable === false) out.codex_provider_switch_capable = null;
  const source = normalizeCodexModelSource(reply.codex_model_source);
  if (source !== undefined) out.codex_model_source = source;
  out.codex_models = texts(reply.codex_models);
  out.codex_model_efforts = texts(reply.codex_model_efforts);
  if (LOGIN_STATES.includes(reply.grok_login_state as string)) out.grok_login_state = reply.grok_login_state;
  if (trimmedOrNull(reply.grok_account)) out.grok_account = trimmedOrNull(reply.grok_account);
  const grokModels = parseGrokModels(reply.grok_models);
  if (grokModels.length) out.grok_models = grokModels;
  const grokEfforts = parseGrokModelEfforts(reply.grok_model_efforts);
  if (grokEfforts.length) out.grok_model_efforts = grokEfforts;
  const grokContexts = parseGrokModelContexts(reply.grok_model_contexts);
  if (Object.keys(grokContexts).length) out.grok_model_contexts = grokContexts;
  const grokQuota = parseGrokQuotaSnapshot(reply.grok_quota);
  if (grokQuota) out.grok_quota = grokQuota;
  out.last_update = lastUpdate(reply.last_update);
  // A null from the Hub says the variant was cleared; only a Hub that does
  // not send the field leaves it to the snapshot.
  out.model_variant =
    isText(reply.model_variant) || reply.model_variant === null ? reply.model_variant : textOrNull(snapshot.modelVariant);
  out.variant_capable =
    typeof reply.variant_capable === "boolean" ? reply.variant_capable : snapshot.opencode_variant_config_capable === true;
  out.mcp_health = isObject(reply.mcp_health) ? reply.mcp_health : null;
  out.channels = Array.isArray(reply.channels) ? texts(reply.channels) : isText(reply.channels) ? reply.channels : null;
  return out;
}

// Null when this Hub has no configuration for the node; throws a status
// text when it failed to answer.
export async function fetchNodeConfig(cfg: HubConfig, nodeId: string): Promise<NodeConfig | null> {
  return runWithAbortTimer(ABORT_TIMER_MS, async (signal) => {
    const response = await appFetch(cfg.serverUrl + hubPath(["api", "nodes", nodeId, "config"]), { headers: hubHeaders(cfg), signal });
    if (response.status === 404 || response.status === 501) return null;
    if (response.status < 200 || response.status >= 300) throw new Error(`HTTP ${response.status}`);
    if (!(response.headers.get("content-type") ?? "").toLowerCase().includes("application/json")) return null;
    let reply: unknown;
    try {
      reply = JSON.parse(await response.text());
    } catch {
      return null;
    }
    return normalizeNodeConfig(reply, nodeId);
  });
}
