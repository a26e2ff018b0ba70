// The saved accounts as the account rows list them: grouped by the masked
// host of their Hub, the local workspace in a group of its own first.
import { maskedHubHost } from "#/hub/account/mask";
import { LOCAL_WORKSPACE_PROFILE_ID } from "#/hub/account/rowActions";
import type { ProfileMeta } from "#/platform/profiles";

export interface AccountGroup {
  host: string;
  local: boolean;
  profiles: ProfileMeta[];
}

export function groupAccounts(profiles: readonly ProfileMeta[]): AccountGroup[] {
  const groups: AccountGroup[] = [];
  const local = profiles.filter((p) => p.profileId === LOCAL_WORKSPACE_PROFILE_ID);
  if (local.length) groups.push({ host: maskedHubHost(local[0].serverUrl), local: true, profiles: local });
  for (const p of profiles) {
    if (p.profileId === LOCAL_WORKSPACE_PROFILE_ID) continue;
    const host = maskedHubHost(p.serverUrl);
    const group = groups.find((g) => !g.local && g.host === host);
    if (group) group.profiles.push(p);
    else groups.push({ host, local: false, profiles: [p] });
  }
  return groups;
}

// The display name, and the username beside it when it differs.
export function accountLine(p: Pick<ProfileMeta, "displayName" | "username">): { name: string; username: string | null } {
  const username = p.username?.trim() || "";
  const name = p.displayName?.trim() || username;
  return { name, username: username && username !== name ? username : null };
}

export const accountCopyLine = (p: Pick<ProfileMeta, "serverUrl" | "username">): string => `${maskedHubHost(p.serverUrl)} · ${p.username ?? ""}`;

export interface StorageSummary {
  root: string;
  profileCount: number;
  corruptBackups: number;
}

export function readStorageDiagnostics(value: unknown): StorageSummary | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as { root?: unknown; profile_count?: unknown; corrupt_backups?: unknown };
  if (typeof v.root !== "string") return null;
  return {
    root: v.root,
    profileCount: typeof v.profile_count === "number" ? v.profile_count : 0,
    corruptBackups: Array.isArray(v.corrupt_backups) ? v.corrupt_backups.length : 0,
  };
}
