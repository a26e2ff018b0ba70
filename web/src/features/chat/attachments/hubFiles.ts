// Hub files as the page shows and saves them. <img>, <video> and <audio>
// cannot send a bearer header and the token never goes into a query, so the
// bytes come through the authenticated fetch and show from a blob: address.
// A blob: source also keeps canvases untainted for the annotator and the
// viewer's copy.
import type { HubConfig } from "#/hub/config";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import { appFetch } from "#/hub/http";
import { bytesToBase64 } from "#/hub/base64";
import { invoke } from "#/platform/bridge";
import { FrameworkCommand } from "#/platform/bridge/commands";
import { readStored, writeStored } from "#/platform/storage";
import { hubFileAuthHeaders } from "./refs";

export const MAX_BLOBS_PER_SCOPE = 64;
export const LAST_SAVE_DIR_KEY = "attachment_last_save_dir_v1";

type Scope = Map<string, Promise<string>>;
const scopes = new Map<string, Scope>();

const scopeOf = (cfg: Pick<HubConfig, "serverUrl" | "profileId">) => `${cfg.profileId ?? ""}|${cfg.serverUrl}`;

function release(entry: Promise<string> | undefined) {
  void entry?.then((url) => URL.revokeObjectURL(url)).catch(() => {});
}

export async function fetchFileBlob(cfg: HubConfig, uri: string, onProgress?: (received: number, total: number | null) => void): Promise<Blob> {
  const response = await appFetch(uri, { headers: hubFileAuthHeaders(uri, cfg) });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const total = Number(response.headers.get("content-length")) || null;
  if (!onProgress || !response.body) return response.blob();
  // The pooled path answers the whole body at once; a streamed one reports as it goes.
  const reader = response.body.getReader();
  const parts: Uint8Array[] = [];
  let received = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    parts.push(value);
    received += value.byteLength;
    onProgress(received, total);
  }
  return new Blob(parts as Uint8Array<ArrayBuffer>[], { type: response.headers.get("content-type") ?? "" });
}

// A blob: address for a Hub file, kept per account in a small LRU and
// released when it falls out or the account signs out.
export function authorizedFileUrl(cfg: HubConfig, uri: string): Promise<string> {
  const key = scopeOf(cfg);
  let scope = scopes.get(key);
  if (!scope) scopes.set(key, (scope = new Map()));
  const known = scope.get(uri);
  if (known) {
    scope.delete(uri);
    scope.set(uri, known);
    return known;
  }
  const loading = fetchFileBlob(cfg, uri).then((blob) => URL.createObjectURL(blob));
  scope.set(uri, loading);
  loading.catch(() => scope.delete(uri));
  while (scope.size > MAX_BLOBS_PER_SCOPE) {
    const oldest = scope.keys().next().value as string;
    release(scope.get(oldest));
    scope.delete(oldest);
  }
  return loading;
}

export function releaseAccountFiles(cfg: Pick<HubConfig, "serverUrl" | "profileId">): void {
  const scope = scopes.get(scopeOf(cfg));
  if (!scope) return;
  scope.forEach(release);
  scopes.delete(scopeOf(cfg));
}

// Signing out (or switching accounts) drops every account's files: the
// next account never sees the last one's pictures, and memory goes back.
export function releaseAllAccountFiles(): void {
  for (const scope of scopes.values()) scope.forEach(release);
  scopes.clear();
}
registerClearMemoryCacheHook(releaseAllAccountFiles);

function joinDir(dir: string, name: string): string {
  return dir.endsWith("/") ? dir + name : dir + "/" + name;
}

const dirOf = (path: string) => (path.includes("/") ? path.slice(0, path.lastIndexOf("/")) : "");

export type SaveOutcome = { kind: "saved"; path: string } | { kind: "cancelled" } | { kind: "failed"; error: string };

// Alt-click: straight into the Downloads folder under a free name (the
// native side creates it exclusively, never replacing a file). Otherwise
// the dialog picks the place, and the picked file is replaced.
export async function saveFileNatively(name: string, blob: Blob, options: { direct: boolean; title: string }): Promise<SaveOutcome> {
  try {
    let targetPath: string | null = null;
    if (!options.direct) {
      const last = readStored(LAST_SAVE_DIR_KEY);
      targetPath = await invoke<string | null>(FrameworkCommand.dialogSave, { title: options.title, defaultPath: last ? joinDir(last, name) : name });
      if (!targetPath) return { kind: "cancelled" };
    }
    const bytesBase64 = bytesToBase64(new Uint8Array(await blob.arrayBuffer()));
    const path = await invoke<string>("save_download", targetPath ? { name, bytesBase64, targetPath } : { name, bytesBase64 });
    if (!options.direct) {
      const dir = dirOf(path);
      if (dir) writeStored(LAST_SAVE_DIR_KEY, dir);
    }
    return { kind: "saved", path };
  } catch (error) {
    return { kind: "failed", error: typeof error === "string" ? error : error instanceof Error ? error.message : String(error) };
  }
}

export const revealSavedFile = (path: string) => invoke<null>(FrameworkCommand.openerRevealItemInDir, { path });

// The browser's own download, outside the desktop shell.
export function saveFileInBrowser(name: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 30000);
}
