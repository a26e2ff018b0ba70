// Saving the shown log lines to a file: in the desktop shell the user picks
// the place in the save dialog and native writes it; in a browser the text
// is downloaded.
import { bytesToBase64 } from "#/hub/base64";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { nativeInvoke } from "#/platform/native";
import { readStored, writeStored } from "#/platform/storage";

// Shared with the chat's saves: one remembered folder.
export const LAST_SAVE_DIR_KEY = "attachment_last_save_dir_v1";

export type ExportOutcome = { kind: "saved"; path: string } | { kind: "downloaded"; name: string } | { kind: "cancelled" };

async function startFolder(): Promise<string> {
  const remembered = readStored(LAST_SAVE_DIR_KEY);
  if (remembered) return remembered;
  try {
    return await nativeInvoke<string>("plugin:path|resolve_directory", { directory: "Download" });
  } catch {
    return "";
  }
}

const folderOf = (path: string): string => path.replace(/[/\\][^/\\]*$/, "");

export async function exportLogText(name: string, text: string, title: string): Promise<ExportOutcome> {
  const bytes = new TextEncoder().encode(text);
  if (!isDesktopShell()) {
    const url = URL.createObjectURL(new Blob([bytes], { type: "text/plain;charset=utf-8" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
    return { kind: "downloaded", name };
  }
  const folder = await startFolder();
  const target = await nativeInvoke<string | null>("plugin:dialog|save", { title, defaultPath: folder ? `${folder}/${name}` : name });
  if (!target) return { kind: "cancelled" };
  const saved = await nativeInvoke<unknown>("save_download", { name, bytesBase64: bytesToBase64(bytes), targetPath: target });
  const path = typeof saved === "string" && saved ? saved : target;
  writeStored(LAST_SAVE_DIR_KEY, folderOf(path));
  return { kind: "saved", path };
}
