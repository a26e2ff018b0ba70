import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { rememberAliasNetwork, rememberedAliasNetwork } from "#/hub/status";
import { runWithAbortTimer } from "#/hub/timers";

export const ALIAS_NETWORK_LOOKUP_MS = 3000;

export interface SendIdentity {
  networkId?: string;
  username?: string;
}

// Memory only: it holds nothing the settings do not already hold, and the
// key carries the token.
const identities = new Map<string, SendIdentity>();
const keyOf = (cfg: Pick<HubConfig, "serverUrl" | "token">) => `${cfg.serverUrl}\u0000${cfg.token}`;
const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export const cachedSendIdentity = (cfg: HubConfig): SendIdentity => ({ ...identities.get(keyOf(cfg)) });

export function cacheSendIdentity(cfg: HubConfig, update: SendIdentity): void {
  if (!nonBlank(update.networkId) && !nonBlank(update.username)) return;
  const next = { ...identities.get(keyOf(cfg)) };
  if (nonBlank(update.networkId)) next.networkId = update.networkId.trim();
  if (nonBlank(update.username)) next.username = update.username.trim();
  identities.set(keyOf(cfg), next);
}

export function forgetSendIdentity(cfg?: HubConfig): void {
  if (cfg) identities.delete(keyOf(cfg));
  else identities.clear();
}

// The network an alias lives in: remembered from status reads, else one
// short status read filtered by the alias.
export async function resolveAliasNetwork(cfg: HubConfig, alias: string): Promise<string | undefined> {
  const remembered = rememberedAliasNetwork(alias);
  if (remembered) return remembered;
  const wanted = alias.trim();
  if (!wanted) return undefined;
  try {
    const body = await runWithAbortTimer(ALIAS_NETWORK_LOOKUP_MS, async (signal) => {
      const response = await appFetch(cfg.serverUrl + hubPath(["api", "status"], { light: 1, alias: wanted }), {
        headers: hubHeaders(cfg),
        signal,
      });
      return response.ok ? ((await response.json()) as { sessions?: unknown }) : null;
    });
    const sessions = Array.isArray(body?.sessions) ? (body.sessions as Array<Record<string, unknown>>) : [];
    const hit = sessions.find((s) => s && typeof s.alias === "string" && s.alias.trim() === wanted && nonBlank(s.network_id));
    if (!hit) return undefined;
    const network = (hit.network_id as string).trim();
    rememberAliasNetwork(wanted, network);
    return network;
  } catch {
    return undefined;
  }
}
