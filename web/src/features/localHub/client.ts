import { parseJsonReply, type HubConfig } from "#/platform/hubConfig";
import { nativeInvoke, type NativeInvoke } from "#/platform/native";

export const LOCAL_HUB_PROFILE_ID = "local-workspace";

// The local workspace's session as the profile registry gives it: an
// account like any other.
export type LocalHubSession = HubConfig;

export interface LocalHubResult {
  state: "running" | "running_external" | "stopped" | "not_provisioned" | "error" | string;
  endpoint?: string;
  port?: number;
  hubVersion?: string | null;
  pid?: number | null;
  session?: LocalHubSession | null;
  error?: string | null;
  logsPath?: string | null;
  requiresMigration?: boolean;
  expectedHubVersion?: string | null;
}

export interface DaemonTool {
  path: string;
  version?: string | null;
}

export interface DaemonEnvironmentScan {
  supported: boolean;
  reason?: string | null;
  shell?: DaemonTool | null;
  node?: DaemonTool | null;
  npm?: DaemonTool | null;
  ravo?: DaemonTool | null;
  ravoCompatible?: boolean;
  agentNodeCompatible?: boolean;
  privateNode?: DaemonTool | null;
  agentNode?: DaemonTool | null;
  agentNodeOnPath?: string | null;
  daemonDir?: string;
  daemonName?: string;
  profileExists?: boolean;
  nodeId?: string | null;
  hubEndpoint?: string | null;
  hostname?: string;
  localDaemonIds?: string[];
}

export interface DaemonInstallOutcome {
  ok: boolean;
  nodeId?: string | null;
  steps?: Array<{ name: string; ok: boolean; output?: string }>;
  error?: string | null;
}

// Each command answers its record as JSON text; a rejected invoke rejects
// with the native error text as it came.
export function createLocalHubClient(invoke: NativeInvoke = nativeInvoke) {
  const record = async <T>(call: Promise<unknown>): Promise<T> => parseJsonReply(await call) as T;
  return {
    startLocalHub: () => record<LocalHubResult>(invoke("start_local_hub")),
    localHubStatus: () => record<LocalHubResult>(invoke("local_hub_status")),
    restartLocalHub: () => record<LocalHubResult>(invoke("restart_local_hub")),
    scanLocalDaemon: () => record<DaemonEnvironmentScan>(invoke("local_daemon_scan")),
    installLocalDaemon: () => record<DaemonInstallOutcome>(invoke("local_daemon_install")),
  };
}

export type LocalHubClient = ReturnType<typeof createLocalHubClient>;

const client = createLocalHubClient();
export const { startLocalHub, localHubStatus, restartLocalHub, scanLocalDaemon, installLocalDaemon } = client;

// The session a start answered, or the failure to show: the Hub's own error
// when it gave one.
export function localHubSessionOf(result: LocalHubResult, fallback = "本地工作区启动后没有返回会话"): LocalHubSession {
  if (result?.session) return result.session;
  throw new Error(result?.error || fallback);
}
