// The local Hub's native commands as the set-up screens call them. The
// start, status and restart records come from the first-run client; this
// adds the commands only the set-up and data screens use.
import { createLocalHubClient, LOCAL_HUB_PROFILE_ID, localHubSessionOf, type LocalHubResult, type LocalHubSession } from "#/features/localHub/client";
import { parseJsonReply } from "#/platform/hubConfig";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { nativeInvoke, type NativeInvoke } from "#/platform/native";

export { LOCAL_HUB_PROFILE_ID, type LocalHubResult, type LocalHubSession };

// The text a rejected native call carries.
export const nativeErrorText = (e: unknown): string =>
  typeof e === "string" ? e : e && typeof (e as { message?: unknown }).message === "string" ? (e as { message: string }).message : String(e);

const DELETE_CONFIRMATION = "DELETE LOCAL WORKSPACE";

export function createLocalHubCommands(invoke: NativeInvoke = nativeInvoke) {
  const records = createLocalHubClient(invoke);
  return {
    ...records,
    stopLocalHub: async (): Promise<void> => {
      await invoke("stop_local_hub");
    },
    openLocalHubLogs: async (): Promise<void> => {
      await invoke("open_local_hub_logs");
    },
    async backupLocalHubData(): Promise<{ path: string; restarted: boolean }> {
      const doc = parseJsonReply(await invoke("backup_local_hub_data")) as { path?: unknown; restarted?: unknown };
      return { path: typeof doc?.path === "string" ? doc.path : "", restarted: doc?.restarted === true };
    },
    // The caller has asked the user; the command wants this exact text.
    async deleteLocalHubData(): Promise<string> {
      const reply = await invoke("delete_local_hub_data", { confirmation: DELETE_CONFIRMATION });
      return typeof reply === "string" ? reply : "";
    },
  };
}

export type LocalHubCommands = ReturnType<typeof createLocalHubCommands>;
export const localHubCommands = createLocalHubCommands();

export interface ActivateDeps {
  isDesktop?: () => boolean;
  startLocalHub(): Promise<LocalHubResult>;
  switchHubProfile(profileId: string): Promise<LocalHubSession>;
}

// The local workspace's Hub runs before its profile is switched to; outside
// the shell there is no local Hub to start.
export async function activateHubProfile(profileId: string, deps: ActivateDeps): Promise<LocalHubSession> {
  const desktop = (deps.isDesktop ?? isDesktopShell)();
  if (profileId === LOCAL_HUB_PROFILE_ID && desktop) {
    const result = await deps.startLocalHub();
    localHubSessionOf(result, `本地工作区启动后没有返回会话(状态:${result?.state ?? "?"})`);
  }
  return deps.switchHubProfile(profileId);
}
