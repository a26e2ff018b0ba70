// The overview's health probe: /health without credentials (only its
// version and round trip are read), and the version endpoint asked once per
// server in this page when the probe names no version.
import type { HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { fetchServerVersion } from "#/hub/identity";
import { withAbortTimer } from "#/hub/timers";
import { healthVersion } from "./overviewModel";

export const HEALTH_PROBE_MS = 8000;

export interface HealthProbe {
  ms: number;
  version: string | null;
}

export async function probeHubHealth(cfg: Pick<HubConfig, "serverUrl">, now: () => number = () => performance.now()): Promise<HealthProbe | null> {
  const timer = withAbortTimer(HEALTH_PROBE_MS);
  const started = now();
  try {
    const response = await appFetch(`${cfg.serverUrl.replace(/\/+$/, "")}/health`, { signal: timer.signal });
    const ms = Math.max(1, now() - started);
    if (!response.ok) return null;
    let body: unknown = null;
    try {
      body = await response.json();
    } catch {
      body = null;
    }
    return { ms, version: healthVersion(body) };
  } catch {
    return null;
  } finally {
    timer.done();
  }
}

const askedVersion = new Map<string, Promise<string | undefined>>();

export function serverVersionOnce(cfg: HubConfig): Promise<string | undefined> {
  const key = cfg.serverUrl.replace(/\/+$/, "").toLowerCase();
  let pending = askedVersion.get(key);
  if (!pending) {
    pending = fetchServerVersion(cfg).catch(() => undefined);
    askedVersion.set(key, pending);
  }
  return pending;
}
