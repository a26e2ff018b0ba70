export interface ClientPlatform {
  os?: string;
  // The desktop shell's platform ("mac", "windows", "other"), none outside it.
  shell?: string | null;
  version?: string;
}

// The name this device's session carries in the Hub's list of signed-in devices.
export function clientLabelForLogin({ os, shell, version = __RAVO_PROGRAM_VERSION__ }: ClientPlatform): string {
  const system = (os ?? "").toLowerCase();
  const word =
    system === "android"
      ? "Android"
      : system === "ios"
        ? "iOS"
        : !shell
          ? "Web"
          : shell === "mac"
            ? "macOS"
            : shell === "windows"
              ? "Windows"
              : "Linux";
  return `${word} · ${version}`;
}
