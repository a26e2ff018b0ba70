// What the decision assistant is for each signed-in account, as the user
// stream tells it: whether the account administers it, the settings revision,
// and the plugin in force (engine and scenes) or none. Kept in memory only:
// the key holds the account's token.
import type { StreamEvent } from "#/hub/streams/sse";

export const DECISION_SCENES = ["assignment", "group", "skill", "review"] as const;
export type DecisionScene = (typeof DECISION_SCENES)[number];
export const DECISION_ENGINES = ["local", "jev", "gemini"] as const;
export type DecisionEngine = (typeof DECISION_ENGINES)[number];

export type DecisionFeatures = Record<DecisionScene, boolean>;

export interface ActiveDecisions {
  revision: string;
  engine: DecisionEngine;
  features: DecisionFeatures;
}

export interface DecisionSession {
  admin: boolean;
  revision: string | null;
  active: ActiveDecisions | null;
}

export interface DecisionAccount {
  serverUrl: string;
  networkId?: string;
  token?: string;
}

export const MAX_DECISION_SESSIONS = 16;

const sessions = new Map<string, DecisionSession>();
const listeners = new Set<() => void>();

export const decisionSessionKey = (account: DecisionAccount): string => [account.serverUrl.replace(/\/+$/, ""), account.networkId ?? "", account.token ?? ""].join("\u0000");

export const isDecisionEngine = (v: unknown): v is DecisionEngine => typeof v === "string" && (DECISION_ENGINES as readonly string[]).includes(v);

export function readFeatures(raw: unknown): DecisionFeatures | null {
  if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  const out = {} as DecisionFeatures;
  for (const scene of DECISION_SCENES) {
    if (typeof r[scene] !== "boolean") return null;
    out[scene] = r[scene] as boolean;
  }
  return out;
}

// The plugin a stream event announces, in force only when it is of the
// revision the event names, with a known engine and four scene flags.
export function readActive(raw: unknown, revision: string | null): ActiveDecisions | null {
  if (revision === null || !raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  const features = readFeatures(r.features);
  if (r.revision !== revision || !isDecisionEngine(r.engine) || !features) return null;
  return { revision, engine: r.engine, features };
}

export function decisionSession(account: DecisionAccount): DecisionSession | null {
  return sessions.get(decisionSessionKey(account)) ?? null;
}

export function currentDecisions(account: DecisionAccount): ActiveDecisions | null {
  return decisionSession(account)?.active ?? null;
}

export function subscribeDecisions(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

const notify = () => {
  for (const listener of [...listeners]) {
    try {
      listener();
    } catch {
      // One failing view must not keep the others from hearing the change.
    }
  }
};

// A session that keeps its admin flag, revision and whether a plugin is in
// force is no change: the held objects stay, so that a request started on
// the old plugin still finds it the same.
function setSession(key: string, next: DecisionSession | null): void {
  const held = sessions.get(key);
  if (next === null) {
    if (held === undefined) return;
    sessions.delete(key);
    notify();
    return;
  }
  if (held && held.admin === next.admin && held.revision === next.revision && (held.active === null) === (next.active === null)) return;
  sessions.delete(key);
  sessions.set(key, next);
  while (sessions.size > MAX_DECISION_SESSIONS) sessions.delete(sessions.keys().next().value as string);
  notify();
}

const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);

// Fed with every event of the account's user stream.
export function decisionEvent(account: DecisionAccount, event: StreamEvent): void {
  if (!event || typeof event !== "object") return;
  if (typeof event.network_id === "string" && event.network_id !== (account.networkId ?? "")) return;
  const key = decisionSessionKey(account);
  if (event.type === "connected") {
    if (event.user !== true) return;
    const access = event.decision_access;
    if (access !== "admin" && access !== "member") return setSession(key, null);
    const revision = textOrNull(event.decision_revision);
    setSession(key, { admin: access === "admin", revision, active: readActive(event.decisions, revision) });
    return;
  }
  if (event.type === "decision_plugin_changed") {
    const held = sessions.get(key);
    if (!held) return;
    const revision = textOrNull(event.decision_revision);
    setSession(key, { admin: held.admin, revision, active: readActive(event.decisions, revision) });
  }
}

export function disconnectDecisions(account: DecisionAccount): void {
  setSession(decisionSessionKey(account), null);
}

export interface CommittedSettings {
  installed: boolean;
  enabled: boolean;
  revision: string | null;
  engine: DecisionEngine;
  features: DecisionFeatures;
}

// A settings reply becomes the session's, unless the account's session
// changed hands while the request ran (another account, or no longer an
// administrator); a session that moved on to the reply's revision is fine.
export function commitSettings(account: DecisionAccount, started: DecisionSession | null, settings: CommittedSettings): { ok: true } | { ok: false; error: "plugin_changed" } {
  const key = decisionSessionKey(account);
  const current = sessions.get(key) ?? null;
  if (!started?.admin || !current?.admin || (current !== started && current.revision !== settings.revision)) return { ok: false, error: "plugin_changed" };
  const active = settings.installed && settings.enabled && settings.revision !== null ? { revision: settings.revision, engine: settings.engine, features: settings.features } : null;
  setSession(key, { admin: true, revision: settings.revision, active });
  return { ok: true };
}

export function forgetDecisionSessionsForTests(): void {
  sessions.clear();
}
