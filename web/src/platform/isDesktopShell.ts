// The desktop program installs its bridge object before any page script runs;
// in a plain browser (development server, end-to-end tests) it is absent.
export function isDesktopShell(scope: object = globalThis): boolean {
  const bridge = (scope as { __RAVO_SHELL__?: unknown }).__RAVO_SHELL__;
  return typeof bridge === "object" && bridge !== null;
}
