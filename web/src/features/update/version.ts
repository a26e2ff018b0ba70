// Version texts as release sources write them ("desktop-v0.2.765",
// "v0.2.765", "0.2.765") and their order.

// The version without a leading "desktop-" or "v".
export function plainVersion(version: string): string {
  return version.trim().replace(/^desktop-/i, "").replace(/^v/i, "");
}

export const PLAIN_VERSION = /^\d+\.\d+\.\d+$/;

// Numeric part by part; a version with a pre-release suffix sorts before the
// same version without one. Unreadable parts count as 0.
export function compareVersions(a: string, b: string): number {
  const split = (v: string) => {
    const [core, pre] = plainVersion(v).split("-", 2);
    return { parts: core.split(".").map((p) => (/^\d+$/.test(p) ? Number(p) : 0)), pre: pre ?? null };
  };
  const x = split(a);
  const y = split(b);
  for (let i = 0; i < Math.max(x.parts.length, y.parts.length); i++) {
    const d = (x.parts[i] ?? 0) - (y.parts[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  if (x.pre === y.pre) return 0;
  if (x.pre === null) return 1;
  if (y.pre === null) return -1;
  return x.pre < y.pre ? -1 : 1;
}
