import type { HubConfig } from "#/hub/config";
import { appFetch, type FetchLike } from "#/hub/http";
import { hubPath } from "#/hub/path";
import type { ProfileMeta } from "#/platform/profiles";
import { forgetAuthMeFor, type AuthMe } from "./authMe";
import { LOCAL_WORKSPACE_PROFILE_ID } from "./rowActions";

export const PROBE_TIMEOUT_MS = 8000;

export interface SavedSessionDeps {
  loadSavedProfileConfig(profileId: string): Promise<HubConfig | null>;
  markHubProfileRequiresReauth(profileId: string, required?: boolean, expectedToken?: string): Promise<boolean>;
  fetch?: FetchLike;
}

async function probeOne(profileId: string, deps: SavedSessionDeps): Promise<boolean> {
  const cfg = await deps.loadSavedProfileConfig(profileId);
  if (!cfg?.token) return false;
  let status: number | undefined;
  try {
    const response = await (deps.fetch ?? appFetch)(cfg.serverUrl + hubPath(["api", "auth", "me"]), {
      headers: { Authorization: `Bearer ${cfg.token}`, "Content-Type": "application/json" },
      signal: AbortSignal.timeout(PROBE_TIMEOUT_MS),
    });
    status = response.status;
  } catch {
    status = undefined;
  }
  // Only a rejected credential flags an account: a Hub that is down, busy or
  // refusing one route says nothing about the sign-in. The expected token
  // keeps a sign-in that replaced it meanwhile from being flagged.
  if (status !== 401) return false;
  return deps.markHubProfileRequiresReauth(profileId, true, cfg.token);
}

// Checks the other saved accounts at the same time; true when one was newly flagged.
export async function probeSavedSessions(
  profiles: readonly Pick<ProfileMeta, "profileId" | "requiresReauth">[],
  currentProfileId: string | null | undefined,
  deps: SavedSessionDeps,
): Promise<boolean> {
  const others = profiles.filter(
    (p) => p.profileId && p.profileId !== currentProfileId && p.profileId !== LOCAL_WORKSPACE_PROFILE_ID && !p.requiresReauth,
  );
  const outcomes = await Promise.allSettled(others.map((p) => probeOne(p.profileId, deps)));
  return outcomes.some((o) => o.status === "fulfilled" && o.value === true);
}

export interface ReverifyDeps {
  verifyProfileCredentialWith<T>(
    profileId: string,
    token: string,
    probe: () => unknown | Promise<unknown>,
    commit: (revision: number) => T | Promise<T>,
  ): Promise<T | false>;
  fetchAuthMe(cfg: HubConfig): Promise<AuthMe>;
  markHubProfileRequiresReauth(profileId: string, required: boolean, expectedToken?: string, expectedRevision?: number): Promise<boolean>;
  clearProfileUnauthorized(profileId: string): void;
  profileAuthRevision(profileId: string): number;
  reloadProfiles(): void | Promise<void>;
}

// The current account, when flagged, is asked again with a fresh who-am-I;
// each clearing step runs only while no newer rejection came in.
export async function reverifyCurrentAccount(cfg: HubConfig, deps: ReverifyDeps): Promise<boolean> {
  const profileId = cfg.profileId;
  if (!profileId) return false;
  const probe = async () => {
    forgetAuthMeFor(cfg);
    const me = await deps.fetchAuthMe(cfg);
    const name = me?.user?.username;
    return typeof name === "string" && name === cfg.username;
  };
  const commit = async (revision: number) => {
    const cleared = await deps.markHubProfileRequiresReauth(profileId, false, cfg.token, revision);
    if (!cleared || deps.profileAuthRevision(profileId) !== revision) return false;
    deps.clearProfileUnauthorized(profileId);
    if (deps.profileAuthRevision(profileId) !== revision) return false;
    await deps.reloadProfiles();
    return true;
  };
  return (await deps.verifyProfileCredentialWith(profileId, cfg.token, probe, commit)) === true;
}
