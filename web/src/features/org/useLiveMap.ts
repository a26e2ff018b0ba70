// What the live map draws from: the agent task list and the statuses of the
// current scope, read every 30 seconds while the map is on screen, the page
// visible and the window focused. A late reply after the map went away is
// dropped.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchScopedStatus } from "#/hub/status";
import { fetchTasks, type TaskRow } from "#/hub/tasks";
import { statusByAlias } from "./placement";
import { LIVE_MAP_POLL_MS } from "./liveMap";

export const LIVE_MAP_TASKS = 80;

export interface LiveMapData {
  tasks: readonly TaskRow[];
  statuses: ReadonlyMap<string, string> | null;
  read: boolean;
}

const watchingNow = () => document.visibilityState === "visible" && document.hasFocus();

// Whether the user can see the window: visible and focused.
export function useWatching(): boolean {
  const [watching, setWatching] = useState(watchingNow);
  useEffect(() => {
    const update = () => setWatching(watchingNow());
    document.addEventListener("visibilitychange", update);
    window.addEventListener("focus", update);
    window.addEventListener("blur", update);
    return () => {
      document.removeEventListener("visibilitychange", update);
      window.removeEventListener("focus", update);
      window.removeEventListener("blur", update);
    };
  }, []);
  return watching;
}

export function useLiveMap(cfg: HubConfig, networkId: string, active: boolean): LiveMapData {
  const [data, setData] = useState<LiveMapData>({ tasks: [], statuses: null, read: false });
  const watching = useWatching();
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const scoped = { ...cfg, networkId };
  usePoll(
    async () => {
      const [tasks, status] = await Promise.allSettled([fetchTasks(scoped, { limit: LIVE_MAP_TASKS, skipStats: true }), fetchScopedStatus(scoped)]);
      if (!alive.current) return;
      setData((old) => ({
        tasks: tasks.status === "fulfilled" && Array.isArray(tasks.value.tasks) ? tasks.value.tasks : old.tasks,
        statuses: status.status === "fulfilled" ? statusByAlias(Array.isArray(status.value.sessions) ? status.value.sessions : []) : old.statuses,
        read: true,
      }));
    },
    LIVE_MAP_POLL_MS,
    [cfg, networkId],
    active && watching ? undefined : false,
  );
  return data;
}
