// The one-click Codex install of the chosen daemon, as the creation screen
// sees it: the scope's entry of the window's install store, and a start
// that reads the request until it settles and then re-checks the host.
import { useCallback, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { installStore, runtimeInstallScopeKey, type RecheckVerdict } from "./installStore";
import { INSTALLABLE_CODEX_RUNTIME_ID, INSTALLABLE_CODEX_WIRE_RUNTIME, readRuntimeInstall, startRuntimeInstall, triggerRuntimeRecheck } from "./runtimeInstall";

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);

export function codexVerdictOf(daemons: readonly Row[], daemonId: string): RecheckVerdict {
  const d = daemons.find((x) => x.daemon_node_id === daemonId);
  const readiness = d && isRow(d.runtime_readiness) ? d.runtime_readiness[INSTALLABLE_CODEX_RUNTIME_ID] : undefined;
  const state = isRow(readiness) ? readiness.state : undefined;
  return state === "ready" || state === "not_logged_in" || state === "no_network" ? state : "other";
}

export function useCodexInstall(cfg: HubConfig, daemonId: string, onSettled: () => void) {
  const key = runtimeInstallScopeKey({ serverUrl: cfg.serverUrl, token: cfg.token, networkId: cfg.networkId, daemonId });
  const subscribe = useCallback((fn: () => void) => installStore.subscribe(key, fn), [key]);
  const entry = useSyncExternalStore(subscribe, () => installStore.get(key));
  const start = () =>
    installStore.start(key, {
      start: () => startRuntimeInstall(cfg, { daemonId, runtime: INSTALLABLE_CODEX_WIRE_RUNTIME }),
      read: (rid) => readRuntimeInstall(cfg, daemonId, rid),
      recheck: async () => {
        await triggerRuntimeRecheck(cfg, daemonId);
        const list = await fetchHostSupervisors(cfg);
        onSettled();
        return list.ok ? codexVerdictOf(list.daemons, daemonId) : "other";
      },
      sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
      now: Date.now,
    });
  return { entry, start };
}
