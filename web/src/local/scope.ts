import type { HubConfig } from "#/platform/hubConfig";

// The interface's key of one signed-in account for the local-node caches. It
// carries a digest of the token, never the token, so two sessions of the
// same user with different tokens never share an entry.

export function tokenDigest(token: string): string {
  const s = token.trim();
  let a = 2166136261;
  let b = 16777619;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    // Math.imul keeps the low 32 bits exact; a double product would not.
    a = Math.imul(a ^ c, 16777619) >>> 0;
    b = Math.imul(b ^ (c + i), 2246822507) >>> 0;
  }
  return `${a.toString(16)}_${b.toString(16)}`;
}

export const normalizeServerUrl = (url: string | undefined | null): string => (url ?? "").trim().replace(/\/+$/, "");

const text = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

export function isUsableSession(cfg: HubConfig | null | undefined): cfg is HubConfig {
  return !!cfg && text(cfg.serverUrl) !== "" && text(cfg.token) !== "";
}

export function localNodeLogsScope(cfg: HubConfig): string {
  return [text(cfg.profileId), text(cfg.username), normalizeServerUrl(text(cfg.serverUrl)), text(cfg.networkId), tokenDigest(text(cfg.token))].join("|");
}

export const trimmedNetworkId = (cfg: HubConfig): string | null => text(cfg.networkId) || null;
