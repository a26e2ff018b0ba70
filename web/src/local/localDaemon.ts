// The local daemon's native commands. Each answers its record as JSON text;
// the installation runs on the native pool for minutes, so it has no time
// limit here, and one installation at a time runs from this page.
import type { DaemonEnvironmentScan, DaemonInstallOutcome } from "#/features/localHub/client";
import type { HubConfig } from "#/platform/hubConfig";
import { parseJsonReply } from "#/platform/hubConfig";
import { nativeInvoke, type NativeInvoke } from "#/platform/native";

export type { DaemonEnvironmentScan, DaemonInstallOutcome };

export type DaemonIdentity = Pick<DaemonEnvironmentScan, "supported" | "daemonName" | "profileExists" | "nodeId" | "hostname" | "localDaemonIds">;

function record<T>(reply: unknown): T {
  if (typeof reply !== "string") throw new Error("unexpected answer");
  return parseJsonReply(reply) as T;
}

const hubArgs = (session?: Pick<HubConfig, "serverUrl" | "token" | "networkId"> | null) => ({
  serverUrl: session?.serverUrl ?? null,
  token: session?.token ?? null,
  networkId: session?.networkId ?? null,
});

export function createLocalDaemonClient(invoke: NativeInvoke = nativeInvoke) {
  let installing: Promise<DaemonInstallOutcome> | null = null;
  const once = (run: () => Promise<DaemonInstallOutcome>) => {
    installing ??= run().finally(() => {
      installing = null;
    });
    return installing;
  };
  return {
    scanLocalDaemon: async () => record<DaemonEnvironmentScan>(await invoke("local_daemon_scan")),
    installLocalDaemon: () => once(async () => record<DaemonInstallOutcome>(await invoke("local_daemon_install"))),
    readLocalDaemonIdentity: async () => record<DaemonIdentity>(await invoke("local_daemon_scan_for_hub", { identityOnly: true })),
    scanLocalDaemonForHub: async (session?: HubConfig | null) => record<DaemonEnvironmentScan>(await invoke("local_daemon_scan_for_hub", hubArgs(session))),
    installLocalDaemonForHub: (session?: HubConfig | null) =>
      once(async () => record<DaemonInstallOutcome>(await invoke("local_daemon_install_for_hub", hubArgs(session)))),
  };
}

export type LocalDaemonClient = ReturnType<typeof createLocalDaemonClient>;
export const localDaemon = createLocalDaemonClient();
