import type { HubConfig } from "#/platform/hubConfig";
export type { HubConfig } from "#/platform/hubConfig";

export const LEGACY_PROFILE_ID = "legacy";
export const authProfileId = (cfg: Pick<HubConfig, "profileId">): string => cfg.profileId ?? LEGACY_PROFILE_ID;

export function hubHeaders(cfg: Pick<HubConfig, "token">): Record<string, string> {
  return { Authorization: `Bearer ${cfg.token}`, "Content-Type": "application/json" };
}
