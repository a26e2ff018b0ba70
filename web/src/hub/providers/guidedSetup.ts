// Guided setup: the Hub asks a saved provider's model to plan or draft the
// setup a person describes. Only a provider as the Hub holds it may be used
// (saved there, no key typed in the form, a known revision), the prompt must
// carry no credential, and the answer must name exactly what was asked.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { descriptionLooksLikeSecret } from "#/hub/secrets/description";
import { languageStore } from "#/i18n/language";
import { parseHubProviderCatalog, type HubProvider } from "./records";
import { hubManagementRpc, PROVIDER_RPC_TOOL, type ProviderRpcDeps } from "./rpc";
import { providerFetch as defaultProviderFetch } from "./transport";

export const GUIDED_SETUP_MS = 60000;
export const GUIDED_SETUP_MAX_BYTES = 120000;

export type SetupRequest =
  | { kind: "plan"; model: string; goal: string }
  | { kind: "draft"; model: string; goal: string; steps: string[]; previous?: string };

export type SetupFailure = "provider_changed" | "unavailable" | "invalid_input";

export class GuidedSetupError extends Error {
  constructor(readonly code: SetupFailure) {
    super(code);
    this.name = "GuidedSetupError";
  }
}

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);

export interface SetupDirectory {
  providers: HubProvider[];
  guidedSetupIds: string[];
}

export async function loadSetupDirectory(cfg: HubConfig, signal?: AbortSignal | null, deps?: ProviderRpcDeps): Promise<SetupDirectory | null> {
  const result = await hubManagementRpc(cfg, PROVIDER_RPC_TOOL, { action: "hub_read", id: "hub", provider: { include_guided_setup: true } }, signal, false, deps);
  if (result.kind !== "payload") return null;
  const catalogue = parseHubProviderCatalog({ ...result.value, guided_setup_provider_ids: undefined }, cfg.networkId);
  if (!catalogue) return null;
  const ids = Array.isArray(result.value.guided_setup_provider_ids) ? result.value.guided_setup_provider_ids.filter((x): x is string => typeof x === "string") : [];
  return { providers: catalogue.providers, guidedSetupIds: ids.filter((id) => catalogue.providers.some((p) => p.id === id)) };
}

// The request to send, or why it must not be sent. `typedKey` is whatever
// the form holds in its key field: a provider being edited is not the one
// the Hub holds.
export function setupHubRequest(
  cfg: HubConfig,
  provider: (Pick<HubProvider, "id" | "revision" | "models"> & { source?: string }) | null,
  request: SetupRequest,
  typedKey = "",
): { path: string; body: Doc } | { error: SetupFailure } {
  if (!provider || provider.source !== "hub" || typedKey.trim() !== "" || !Number.isSafeInteger(provider.revision) || provider.revision < 1 || !cfg.networkId) {
    return { error: "provider_changed" };
  }
  if (request.model.trim() === "" || !provider.models.includes(request.model)) return { error: "provider_changed" };
  const prompt = [request.goal, ...(request.kind === "draft" ? [...request.steps, request.previous ?? ""] : [])];
  if (prompt.some((text) => descriptionLooksLikeSecret(text))) return { error: "invalid_input" };
  const body: Doc = { revision: provider.revision, model: request.model, language: languageStore.language, kind: request.kind, goal: request.goal };
  if (request.kind === "draft") {
    body.steps = request.steps;
    if (request.previous !== undefined) body.previous = request.previous;
  }
  return { path: hubPath(["api", "providers", provider.id, "guided-setup"], { network_id: cfg.networkId }), body };
}

// The text the model wrote; throws GuidedSetupError for anything else.
export async function generateSetup(
  cfg: HubConfig,
  provider: (Pick<HubProvider, "id" | "revision" | "models"> & { source?: string }) | null,
  request: SetupRequest,
  signal?: AbortSignal | null,
  deps: ProviderRpcDeps & { typedKey?: string } = {},
): Promise<string> {
  const planned = setupHubRequest(cfg, provider, request, deps.typedKey);
  if ("error" in planned) throw new GuidedSetupError(planned.error);
  const send = deps.providerFetch ?? defaultProviderFetch;
  const timer = withAbortTimer(GUIDED_SETUP_MS, signal);
  let response: Response;
  let text: string;
  try {
    response = await send(
      cfg.serverUrl.replace(/\/$/, "") + planned.path,
      {
        method: "POST",
        headers: { ...hubHeaders(cfg), Accept: "application/json", "Content-Type": "application/json" },
        body: JSON.stringify(planned.body),
        signal: timer.signal,
        timeoutMs: GUIDED_SETUP_MS,
      } as RequestInit,
      true,
    );
    if (response.status === 403 || response.status === 404 || response.status === 409) throw new GuidedSetupError("provider_changed");
    if (response.status < 200 || response.status >= 300) throw new GuidedSetupError("unavailable");
    const declared = Number(response.headers.get("content-length") ?? "0");
    if (declared > GUIDED_SETUP_MAX_BYTES) throw new GuidedSetupError("unavailable");
    text = await response.text();
  } catch (e) {
    // A redirect refused, a time-out or a broken connection.
    throw e instanceof GuidedSetupError ? e : new GuidedSetupError("unavailable");
  } finally {
    timer.done();
  }
  // A chunked reply declares no length: its size is checked as read.
  if (new TextEncoder().encode(text).length > GUIDED_SETUP_MAX_BYTES) throw new GuidedSetupError("unavailable");
  let reply: unknown;
  try {
    reply = JSON.parse(text);
  } catch {
    throw new GuidedSetupError("unavailable");
  }
  if (
    !isObject(reply) ||
    reply.network_id !== cfg.networkId ||
    reply.provider_id !== provider?.id ||
    reply.revision !== provider?.revision ||
    reply.model !== request.model ||
    typeof reply.text !== "string" ||
    reply.text.trim() === ""
  ) {
    throw new GuidedSetupError("unavailable");
  }
  return reply.text;
}
