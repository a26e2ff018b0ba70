import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";

export const AUTH_ME_TTL_MS = 60000;

export interface AuthMeNetwork {
  network_id?: string;
  name?: string;
  agent_access?: string;
  member_role?: string;
}

export interface AuthMe {
  user?: { user_id?: string; username?: string; display_name?: string; role?: string };
  username?: string;
  current_network?: string | { network_id?: string } | null;
  networks?: AuthMeNetwork[];
}

interface CacheEntry {
  at: number;
  answer: Promise<AuthMe>;
}

const cache = new Map<string, CacheEntry>();
const keyOf = (cfg: Pick<HubConfig, "serverUrl" | "token">) => `${cfg.serverUrl}\u0000${cfg.token}`;

async function requestAuthMe(cfg: HubConfig): Promise<AuthMe> {
  const response = await appFetch(`${cfg.serverUrl}/api/auth/me`, { headers: hubHeaders(cfg) });
  if (response.status < 200 || response.status >= 300) throw new Error(`HTTP ${response.status}`);
  return (await response.json()) as AuthMe;
}

// One who-am-I request in flight per account; a success is reused for a minute.
export function fetchAuthMe(cfg: HubConfig, now: () => number = Date.now): Promise<AuthMe> {
  const key = keyOf(cfg);
  const entry = cache.get(key);
  if (entry && now() - entry.at < AUTH_ME_TTL_MS) return entry.answer;
  const fresh: CacheEntry = { at: now(), answer: requestAuthMe(cfg) };
  cache.set(key, fresh);
  fresh.answer.then(
    () => {
      fresh.at = now();
    },
    () => {
      if (cache.get(key) === fresh) cache.delete(key);
    },
  );
  return fresh.answer;
}

export function forgetAuthMe(cfg?: Pick<HubConfig, "serverUrl" | "token">): void {
  if (cfg) cache.delete(keyOf(cfg));
  else cache.clear();
}

export const forgetAuthMeFor = (cfg: Pick<HubConfig, "serverUrl" | "token">): void => forgetAuthMe(cfg);

const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export function pickDefaultNetworkId(me: AuthMe | null | undefined): string | undefined {
  if (!me) return undefined;
  const current = typeof me.current_network === "object" && me.current_network !== null ? me.current_network.network_id : me.current_network;
  if (nonBlank(current)) return current;
  const networks = Array.isArray(me.networks) ? me.networks : [];
  const granted = networks.find((n) => n?.agent_access === "granted" && typeof n.network_id === "string" && n.network_id !== "");
  const pick = granted?.network_id ?? networks[0]?.network_id;
  return nonBlank(pick) ? pick : undefined;
}
