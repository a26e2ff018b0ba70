import { t } from "#/i18n/translate";
import type { HubConfig } from "#/platform/hubConfig";
import { daemonSettingsWindowLabel, isDaemonSettingsWindowLabel } from "./labels";
import { appAddress, openOrFocusWindow } from "./openOrFocus";
import { shellWindowHost, type WindowHost } from "./windowHost";
import "./texts";

export interface DaemonSettingsTarget {
  alias: string;
  profileId: string;
  networkId: string;
}

const search = () => (globalThis as { location?: { search?: string } }).location?.search ?? "";

// The three values of a daemon-settings address, or null unless all are given.
export function readDaemonSettingsWindow(query: string = search()): DaemonSettingsTarget | null {
  const params = new URLSearchParams(query);
  const alias = params.get("daemonSettings")?.trim() ?? "";
  const profileId = params.get("profile")?.trim() ?? "";
  const networkId = params.get("network")?.trim() ?? "";
  return alias && profileId && networkId ? { alias, profileId, networkId } : null;
}

export type DaemonSettingsAccount = { ok: true; target: DaemonSettingsTarget; config: HubConfig } | { ok: false; error: string };

// The window start: a daemon-settings window whose address lacks any of the
// three values, or whose profile does not load as itself, shows the
// account-missing text (with a retry) instead of taking another role.
export async function loadDaemonSettingsAccount(
  loadHubProfile: (id: string) => Promise<HubConfig>,
  query: string = search(),
): Promise<DaemonSettingsAccount> {
  const missing = { ok: false as const, error: t("daemon.window.accountMissing") };
  const target = readDaemonSettingsWindow(query);
  if (!target) return missing;
  try {
    const config = await loadHubProfile(target.profileId);
    if (config?.profileId !== target.profileId) return missing;
    return { ok: true, target, config: { ...config, networkId: target.networkId } };
  } catch {
    return missing;
  }
}

export const daemonSettingsWindowTitle = (alias: string) => `${alias} · Daemon · Ravo`;

export function createDaemonSettingsWindows(host: WindowHost) {
  const canOpenDaemonSettingsWindow = (): boolean => host.inShell() && !isDaemonSettingsWindowLabel(host.ownLabel());

  async function openDaemonSettingsWindow(target: DaemonSettingsTarget): Promise<boolean> {
    if (!canOpenDaemonSettingsWindow() || !target.alias || !target.profileId || !target.networkId) return false;
    try {
      const result = await openOrFocusWindow(host, {
        label: daemonSettingsWindowLabel(target.profileId, target.networkId, target.alias),
        unminimize: true,
        options: {
          url: appAddress({ daemonSettings: target.alias, profile: target.profileId, network: target.networkId }),
          title: daemonSettingsWindowTitle(target.alias),
          width: 1120,
          height: 800,
          minWidth: 720,
          minHeight: 520,
          resizable: true,
          decorations: true,
          focus: true,
        },
      });
      return result.kind === "focused" || result.kind === "created";
    } catch {
      return false;
    }
  }

  return { canOpenDaemonSettingsWindow, openDaemonSettingsWindow };
}

export const { canOpenDaemonSettingsWindow, openDaemonSettingsWindow } = createDaemonSettingsWindows(shellWindowHost);
