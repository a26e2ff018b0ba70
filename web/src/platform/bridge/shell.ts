// The object the desktop program defines (frozen) before any page script:
// see native/src/platform/gtk/shell_init.js.
export interface DesktopShell {
  readonly label: string;
  readonly token: string;
  readonly platform: string;
  readonly version: string;
  subscribe(fn: (name: string, payload: unknown) => void): () => void;
}

export function desktopShell(scope: object = globalThis): DesktopShell | null {
  const shell = (scope as { __RAVO_SHELL__?: unknown }).__RAVO_SHELL__;
  return typeof shell === "object" && shell !== null ? (shell as DesktopShell) : null;
}

// "other": the shell runs on Linux, which the interface treats like any
// platform without special cases.
export const desktopShellPlatform = "other";

export function currentWindowLabel(scope: object = globalThis): string | null {
  return desktopShell(scope)?.label ?? null;
}
