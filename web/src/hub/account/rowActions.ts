import type { ProfileMeta } from "#/platform/profiles";

export const LOCAL_WORKSPACE_PROFILE_ID = "local-workspace";

export type AccountRowAction = "copy" | "edit" | "openWindow" | "remove";
export type AccountMenuItem = AccountRowAction | "switch";

// A saved account as the account list shows it; `current` marks the one this
// window uses.
export type AccountRowProfile = Pick<ProfileMeta, "profileId" | "serverUrl" | "username" | "networkId" | "requiresReauth"> & {
  current?: boolean;
};

export function accountRowActions(profile: AccountRowProfile, { canOpenWindow }: { canOpenWindow: boolean }): AccountRowAction[] {
  const local = profile.profileId === LOCAL_WORKSPACE_PROFILE_ID;
  const actions: AccountRowAction[] = ["copy"];
  if (!local) actions.push("edit");
  if (canOpenWindow && !profile.requiresReauth) actions.push("openWindow");
  if (!local) actions.push("remove");
  return actions;
}

const MENU_ORDER: readonly AccountMenuItem[] = ["switch", "openWindow", "copy", "edit", "remove"];

export function accountMenuItems(actions: readonly AccountRowAction[], profile: AccountRowProfile): AccountMenuItem[] {
  const items = new Set<AccountMenuItem>(actions);
  if (!profile.current && !profile.requiresReauth) items.add("switch");
  return MENU_ORDER.filter((item) => items.has(item));
}

export function accountCopyText(profile: Pick<ProfileMeta, "serverUrl" | "username" | "networkId">): string {
  return [profile.serverUrl, profile.username, profile.networkId]
    .map((v) => (typeof v === "string" ? v.trim() : ""))
    .filter((v) => v !== "")
    .join(" · ");
}
