// The plugin's one Hub address, read and written by administrators and asked
// for advice by everyone the plugin serves. A typed credential travels only
// on the no-redirect path; everything else goes the ordinary way.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { providerFetch as defaultProviderFetch, providerWriteTransportAllowed } from "#/hub/providers/transport";
import { withAbortTimer } from "#/hub/timers";
import { classifyDecisionReply, readAdvice, readSettings, type DecisionAdvice, type DecisionResult, type DecisionSettings } from "./replies";
import { commitSettings, currentDecisions, decisionSession, type ActiveDecisions, type DecisionEngine, type DecisionScene } from "./session";

export const DECISION_REQUEST_MS = 8000;

export type DecisionWrite =
  | { action: "install" }
  | { action: "uninstall" }
  | { action: "toggle"; enabled: boolean; scene?: DecisionScene }
  | { action: "configure"; engine: DecisionEngine; project?: string; credential?: string };

export interface AdviceInput {
  text: string;
  evidence?: string;
  groupId?: string;
  projectId?: string;
  exclude?: string;
}

export interface DecisionDeps {
  fetchPlain?: (url: string, init: RequestInit) => Promise<Response>;
  fetchNoRedirect?: (url: string, init: RequestInit, noRedirect: boolean) => Promise<Response>;
  timeoutMs?: number;
}

// A cancel by the caller reads as silence (null); the deadline is a result.
async function send(cfg: HubConfig, method: "GET" | "PUT" | "POST", body: unknown, secret: boolean, signal: AbortSignal | undefined, deps: DecisionDeps): Promise<DecisionResult<Record<string, unknown>> | null> {
  const networkId = cfg.networkId ?? "";
  if (!networkId || !cfg.token || !providerWriteTransportAllowed(cfg.serverUrl)) return { ok: false, error: "permission_denied" };
  const url = cfg.serverUrl.replace(/\/+$/, "") + hubPath(["api", "plugins", "decisions"], { network_id: networkId });
  const timer = withAbortTimer(deps.timeoutMs ?? DECISION_REQUEST_MS, signal);
  const init: RequestInit = {
    method,
    headers: { ...hubHeaders(cfg), Accept: "application/json", ...(body === undefined ? {} : { "Content-Type": "application/json" }) },
    ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    signal: timer.signal,
  };
  try {
    const response = secret ? await (deps.fetchNoRedirect ?? defaultProviderFetch)(url, init, true) : await (deps.fetchPlain ?? appFetch)(url, init);
    // A redirect is not followed, and its body is not read.
    if (response.status >= 300 && response.status < 400) return { ok: false, error: "failed" };
    const text = await response.text();
    return classifyDecisionReply({ status: response.status, text }, networkId);
  } catch {
    if (signal?.aborted) return null;
    if (timer.signal.aborted) return classifyDecisionReply({ timedOut: true }, networkId);
    return { ok: false, error: "failed" };
  } finally {
    timer.done();
  }
}

// Reads (write null) or changes the settings, and makes the answer the
// session's. Null when the caller cancelled.
export async function manageDecisions(cfg: HubConfig, write: DecisionWrite | null, shownRevision: string | null, signal?: AbortSignal, deps: DecisionDeps = {}): Promise<DecisionResult<DecisionSettings> | null> {
  const started = decisionSession(cfg);
  if (!started?.admin) return { ok: false, error: "permission_denied" };
  const secret = write?.action === "configure" && typeof write.credential === "string" && write.credential !== "";
  const body = write === null ? undefined : { ...write, revision: shownRevision };
  const reply = await send(cfg, write === null ? "GET" : "PUT", body, secret, signal, deps);
  if (reply === null || !reply.ok) return reply;
  const settings = readSettings(reply.value);
  if (!settings.ok) return settings;
  const committed = commitSettings(cfg, started, settings.value);
  return committed.ok ? settings : committed;
}

// Asks for one scene's advice on the plugin the sheet was opened with; the
// plugin must still be that one, with the scene on, when the answer comes.
export async function requestAdvice(cfg: HubConfig, active: ActiveDecisions, scene: DecisionScene, input: AdviceInput, signal?: AbortSignal, deps: DecisionDeps = {}): Promise<DecisionResult<DecisionAdvice> | null> {
  const inForce = () => {
    const now = currentDecisions(cfg);
    return now === active && now.features[scene];
  };
  if (!inForce()) return { ok: false, error: "plugin_changed" };
  const body = {
    text: input.text,
    ...(scene === "review" ? { evidence: input.evidence ?? "" } : {}),
    ...(input.groupId ? { group_id: input.groupId } : {}),
    ...(input.projectId ? { project_id: input.projectId } : {}),
    ...(input.exclude !== undefined ? { exclude: input.exclude } : {}),
    scene,
    revision: active.revision,
    confirm_engine: active.engine,
  };
  const reply = await send(cfg, "POST", body, false, signal, deps);
  if (reply === null || !reply.ok) return reply;
  if (!inForce()) return { ok: false, error: "plugin_changed" };
  return readAdvice(reply.value, { active, scene });
}
