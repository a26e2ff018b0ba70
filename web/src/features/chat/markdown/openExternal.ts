// Opens a web address outside the interface: inside the desktop shell the
// system opener (the native side checks its scope again), in a plain browser
// a new window without a handle back to this page.
import { isDesktopShell } from "#/platform/isDesktopShell";
import { nativeInvoke } from "#/platform/native";
import { isOpenableUrl } from "./links";

export async function openExternal(url: string): Promise<boolean> {
  if (!isOpenableUrl(url)) return false;
  if (isDesktopShell()) {
    try {
      await nativeInvoke("plugin:opener|open_url", { url });
      return true;
    } catch {
      return false;
    }
  }
  globalThis.open?.(url, "_blank", "noopener,noreferrer");
  return true;
}
