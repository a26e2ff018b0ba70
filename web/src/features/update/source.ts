// Where an offered update downloads from, for the row's label: one class for
// every platform's address, or none.
import type { UpdateSource } from "./updateState";

export interface SourceHosts {
  mirrorHosts: readonly string[];
  codeHostHosts: readonly string[];
  // The code host's object-download hosts, matched exactly.
  codeHostDownloadHosts: readonly string[];
}

const within = (host: string, domains: readonly string[]) =>
  domains.some((d) => {
    const domain = d.toLowerCase();
    return host === domain || host.endsWith(`.${domain}`);
  });

function classOf(url: unknown, hosts: SourceHosts): UpdateSource | "other" {
  try {
    const host = new URL(String(url)).hostname.toLowerCase();
    if (within(host, hosts.mirrorHosts)) return "mirror";
    if (within(host, hosts.codeHostHosts) || hosts.codeHostDownloadHosts.includes(host)) return "github";
  } catch {
    // An unreadable address is some other place.
  }
  return "other";
}

export function updateSource(manifest: unknown, hosts: SourceHosts): UpdateSource | null {
  const platforms = (manifest as { platforms?: unknown } | null)?.platforms;
  if (!platforms || typeof platforms !== "object") return null;
  const classes = new Set(Object.values(platforms as Record<string, { url?: unknown } | null>).map((p) => classOf(p?.url, hosts)));
  if (classes.size !== 1) return null;
  const [only] = classes;
  return only === "other" ? null : only;
}
