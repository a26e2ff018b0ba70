// The framework's updater and the relaunch. Signature, version and https
// checks are the native side's; the page only drives the steps.
import { FrameworkCommand } from "./commands";
import { event, type Unlisten } from "./event";
import { invoke } from "./invoke";

export interface UpdateManifestPlatform {
  url?: unknown;
  signature?: unknown;
}

// What a check that found something answers; `rid` belongs to this window.
export interface FoundUpdate {
  rid: number;
  currentVersion: string | null;
  version: string;
  notes: string | null;
  pubDate: string | null;
  manifest: { platforms?: Record<string, UpdateManifestPlatform> } | null;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data: Record<string, never> };

export const updater = {
  check: (timeoutMs: number) => invoke<FoundUpdate | null>(FrameworkCommand.updaterCheck, { timeout: timeoutMs }),
  // The progress listener is registered before the download starts, and
  // removed however it ends.
  async downloadAndInstall(rid: number, onEvent: (e: DownloadEvent) => void): Promise<void> {
    const unlisten: Unlisten = await event.listen<DownloadEvent>(`updater:download:${rid}`, (e) => onEvent(e.payload));
    try {
      await invoke<null>(FrameworkCommand.updaterDownloadAndInstall, { rid });
    } finally {
      unlisten();
    }
  },
};

export const processControl = {
  restart: () => invoke<null>(FrameworkCommand.processRestart),
};
