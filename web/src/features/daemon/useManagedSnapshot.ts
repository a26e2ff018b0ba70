import { useCallback, useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { readManagedProviderSnapshot } from "#/hub/providers/managed";
import { stoppableSleep } from "#/hub/timers";
import { readSnapshotUntilReady, type SnapshotView } from "./providerRunners";
import type { ManagedSnapshot } from "./providerSnapshot";

export type ManagedSnapshotView = SnapshotView | { kind: "noScope" | "offline" };

// The snapshot of one scope. The scope (server, network, token, daemon,
// offline flag, refresh count) holds the token, so it stays in this hook; a
// result that lands after the scope changed is dropped.
export function useManagedSnapshot(cfg: HubConfig, daemonId: string, offline: boolean) {
  const [refresh, setRefresh] = useState(0);
  const [landed, setLanded] = useState<{ scope: string; view: SnapshotView } | null>(null);
  const scope = [cfg.serverUrl, cfg.networkId ?? "", cfg.token, daemonId, offline ? "1" : "0", String(refresh)].join("\u0000");
  const readable = !!daemonId && !!cfg.networkId && !offline;
  useEffect(() => {
    if (!readable) return;
    const ctl = new AbortController();
    void readSnapshotUntilReady({ read: (s) => readManagedProviderSnapshot(cfg, daemonId, s), sleep: (ms, s) => stoppableSleep(ms, s), now: () => Date.now() }, ctl.signal).then((view) => {
      if (!ctl.signal.aborted) setLanded({ scope, view });
    });
    return () => ctl.abort();
    // The scope string covers every input.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, readable]);
  const view: ManagedSnapshotView = !daemonId || !cfg.networkId ? { kind: "noScope" } : offline ? { kind: "offline" } : landed?.scope === scope ? landed.view : { kind: "loading" };
  const replace = useCallback((snapshot: ManagedSnapshot) => setLanded({ scope, view: { kind: "ready", snapshot, receivedAt: Date.now() } }), [scope]);
  return { view, refresh: () => setRefresh((n) => n + 1), replace };
}

