// One view's keeper of execution counts, bound to its account, agent and
// activity, and woken by the network's traffic while counts are shown.
import { useEffect, useLayoutEffect, useMemo, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { subscribeHubTraffic } from "#/hub/streams/fanout";
import { fetchExecutionCounts } from "#/hub/tasks";
import { ExecutionKeeper } from "./keeper";
import type { ExecutionCounts } from "./readExecution";

export interface ExecutionCountsHandle {
  counts: ExecutionCounts | null;
  keeper: ExecutionKeeper;
}

export function useExecutionCounts(cfg: HubConfig, alias: string | null, active: boolean): ExecutionCountsHandle {
  const keeper = useMemo(() => new ExecutionKeeper((expected) => fetchExecutionCounts(cfg, expected.target ?? undefined)), [cfg]);
  const networkId = cfg.networkId ?? "";
  // Holds the token; compared in memory only.
  const key = JSON.stringify([cfg.profileId ?? "", cfg.serverUrl, networkId, cfg.token, alias, active]);
  // A layout effect: it runs before the effects that start reads, so their
  // tickets carry this scope.
  useLayoutEffect(() => keeper.setScope({ key, active, networkId, target: alias }), [keeper, key, active, networkId, alias]);
  useEffect(() => () => keeper.dispose(), [keeper]);
  const counts = useSyncExternalStore(keeper.subscribe, keeper.snapshot);
  const watched = active && counts !== null ? counts.networkId : "";
  useEffect(() => {
    if (!watched) return;
    return subscribeHubTraffic(cfg, (event) => keeper.event(event));
  }, [cfg, keeper, watched]);
  return { counts, keeper };
}
