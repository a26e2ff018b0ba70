// The texts the about rows put on the clipboard or in a link. Plain
// functions of their inputs: no token, account name or full address reaches
// them, so none can reach the clipboard.
import { maskedHubHost } from "#/hub/account/mask";

export type UpdateSource = "mirror" | "github" | null | undefined;

// The platform word of the version line: from the user agent inside the
// shell, "Web" outside it.
export function platformWord(userAgent: string, inShell: boolean): string {
  if (!inShell) return "Web";
  if (/Mac OS X|Macintosh/.test(userAgent)) return "macOS";
  if (/Windows/.test(userAgent)) return "Windows";
  if (/Linux|X11/.test(userAgent)) return "Linux";
  return "Desktop";
}

export const versionCopyText = (version: string, platform: string): string => `v${version} · ${platform}`;

const SOURCE_TEXT: Record<"mirror" | "github", string> = { mirror: "国内镜像", github: "GitHub" };

// "v{version} · web · 更新渠道：… · 更新状态：… · 服务器：{masked host}".
export function diagnosticsCopyText(input: { version: string; updateSource: UpdateSource; updateKind: string; serverUrl: string }): string {
  return [
    `v${input.version}`,
    "web",
    `更新渠道：${input.updateSource ? SOURCE_TEXT[input.updateSource] : "未知"}`,
    `更新状态：${input.updateKind}`,
    `服务器：${maskedHubHost(input.serverUrl)}`,
  ].join(" · ");
}

const PLAIN_VERSION = /^\d+\.\d+\.\d+$/;

// The rollback link: the release page of the version listed after the
// current one in the built-in notes (newest first), or the release list
// itself, without a suggested version, when none is listed after it.
export function olderVersionLink(noteVersions: readonly string[], current: string, releasePageBase: string): { url: string; version: string | null } {
  const at = noteVersions.indexOf(current);
  const older = at >= 0 ? noteVersions[at + 1] : undefined;
  if (!older) return { url: releasePageBase, version: null };
  return { url: PLAIN_VERSION.test(older) ? `${releasePageBase}/tag/desktop-v${older}` : releasePageBase, version: older };
}
