import { useCallback, useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { readManagedProviderSnapshot, refreshManagedProviders } from "#/hub/providers/managed";
import { stoppableSleep } from "#/hub/timers";
import { readSnapshotUntilReady, rescanThenRead, type RescanOutcome, type SnapshotView } from "./providerRunners";
import type { ManagedSnapshot } from "./providerSnapshot";

export type ManagedSnapshotView = SnapshotView | { kind: "noScope" | "offline" };

// The snapshot of one scope. The scope (server, network, token, daemon,
// offline flag, refresh count) holds the token, so it stays in this hook; a
// result that lands after the scope changed is dropped. `refresh` asks the
// daemon to rescan before the read; `rescan` tells how that went.
export function useManagedSnapshot(cfg: HubConfig, daemonId: string, offline: boolean) {
  const [refresh, setRefresh] = useState(0);
  const [landed, setLanded] = useState<{ scope: string; view: SnapshotView; rescan: RescanOutcome | null } | null>(null);
  // The refresh count whose read starts with a rescan request.
  const rescanAt = useRef(0);
  const scope = [cfg.serverUrl, cfg.networkId ?? "", cfg.token, daemonId, offline ? "1" : "0", String(refresh)].join("\u0000");
  const readable = !!daemonId && !!cfg.networkId && !offline;
  useEffect(() => {
    if (!readable) return;
    const ctl = new AbortController();
    const deps = { read: (s: AbortSignal) => readManagedProviderSnapshot(cfg, daemonId, s), sleep: (ms: number, s: AbortSignal) => stoppableSleep(ms, s), now: () => Date.now() };
    // Once per press: after it lands, a change of scope (the daemon going
    // offline and back) only reads.
    const rescanNow = refresh > 0 && rescanAt.current === refresh;
    const pass = rescanNow
        ? rescanThenRead({ ...deps, rescan: (s) => refreshManagedProviders(cfg, daemonId, s) }, ctl.signal)
        : readSnapshotUntilReady(deps, ctl.signal).then((view) => ({ view, rescan: null }));
    void pass.then(({ view, rescan }) => {
      if (ctl.signal.aborted) return;
      if (rescanNow) rescanAt.current = 0;
      setLanded({ scope, view, rescan });
    });
    return () => ctl.abort();
    // The scope string covers every input.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, readable]);
  const view: ManagedSnapshotView = !daemonId || !cfg.networkId ? { kind: "noScope" } : offline ? { kind: "offline" } : landed?.scope === scope ? landed.view : { kind: "loading" };
  const rescan = landed?.scope === scope ? landed.rescan : null;
  const replace = useCallback((snapshot: ManagedSnapshot) => setLanded({ scope, view: { kind: "ready", snapshot, receivedAt: Date.now() }, rescan: null }), [scope]);
  const again = useCallback(() => {
    setRefresh((n) => {
      rescanAt.current = n + 1;
      return n + 1;
    });
  }, []);
  return { view, rescan, refresh: again, replace };
}

