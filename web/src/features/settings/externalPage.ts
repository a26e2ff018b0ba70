// Opens an outside page (privacy, website, a release) in the system browser:
// through the opener inside the shell, a new tab outside it.
import { FrameworkCommand } from "#/platform/bridge/commands";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { nativeInvoke } from "#/platform/native";

export async function openExternalPage(url: string): Promise<void> {
  if (!/^https?:\/\//i.test(url)) return;
  if (isDesktopShell()) await nativeInvoke(FrameworkCommand.openerOpenUrl, { url });
  else window.open(url, "_blank", "noopener,noreferrer");
}
