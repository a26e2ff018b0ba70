import { t } from "#/i18n/translate";
import { workspaceWindowLabel } from "./labels";
import { appAddress, openOrFocusWindow } from "./openOrFocus";
import { shellWindowHost, type WindowHost } from "./windowHost";
import "./texts";

export interface WorkspaceProfile {
  profileId: string;
  serverUrl: string;
  displayName?: string | null;
  username?: string | null;
}

export const requestedWorkspaceProfileId = (
  query: string = (globalThis as { location?: { search?: string } }).location?.search ?? "",
): string | null => new URLSearchParams(query).get("workspace")?.trim() || null;

// The server shows only masked: a title is visible in the task switcher and
// in screenshots.
export const workspaceWindowTitle = (profile: WorkspaceProfile, maskedHost: string): string =>
  `${profile.displayName?.trim() || profile.username?.trim() || t("windows.workspace.unnamed")} · ${maskedHost} · Ravo`;

export function createWorkspaceWindows(host: WindowHost) {
  // `maskedHubHost` comes from the account layer, which owns address masking.
  async function openWorkspaceWindow(profile: WorkspaceProfile, maskedHubHost: (serverUrl: string) => string): Promise<boolean> {
    if (!host.inShell() || !profile.profileId) return false;
    try {
      const result = await openOrFocusWindow(host, {
        label: workspaceWindowLabel(profile.profileId),
        options: {
          url: appAddress({ workspace: profile.profileId }),
          title: workspaceWindowTitle(profile, maskedHubHost(profile.serverUrl)),
          width: 1200,
          height: 800,
          minWidth: 420,
          minHeight: 600,
          decorations: true,
          focus: true,
        },
      });
      return result.kind === "focused" || result.kind === "created";
    } catch {
      return false;
    }
  }
  return { openWorkspaceWindow };
}

export const { openWorkspaceWindow } = createWorkspaceWindows(shellWindowHost);
