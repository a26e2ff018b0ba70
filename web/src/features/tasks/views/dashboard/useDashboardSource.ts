// Where the dashboard's numbers come from: the Hub's statistics when it
// offers them (every 15 s), else every task read in pages and counted here
// (every 60 s). A Hub reply that is not statistics switches to the local
// count until the period or project changes. What was read last stays
// shown while a new read runs or after it failed.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchRequirementStats, listAllRequirementsForDashboard } from "#/hub/requirements/client";
import type { Task } from "#/hub/requirements/rows";
import { dayOf, localZoneName, startOfDayMs } from "../../time";
import { DASH_DAYS, DASH_RECENT, periodStartDay, type DashPeriod } from "./dashboardModel";
import { readHubStats, type HubStats } from "./hubStats";

export const STATS_POLL_MS = 15000;
export const LOCAL_POLL_MS = 60000;
export const SLOW_READ_MS = 2500;

export type DashData = { kind: "hub"; stats: HubStats; period: DashPeriod } | { kind: "local"; rows: readonly Task[]; partial: boolean };

export interface DashSource {
  data: DashData | null;
  // When the shown data was read.
  at: number | null;
  slow: boolean;
  failed: string | null;
  retry(): void;
}

export function useDashboardSource(cfg: HubConfig | undefined, useStats: boolean, period: DashPeriod, projectId: string | null, now: Date): DashSource {
  const [data, setData] = useState<DashData | null>(null);
  const [at, setAt] = useState<number | null>(null);
  const [slow, setSlow] = useState(false);
  const [failed, setFailed] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const key = `${cfg?.serverUrl ?? ""}\u0000${cfg?.networkId ?? ""}\u0000${cfg?.token ?? ""}\u0000${projectId ?? ""}`;
  // The key and period for which this Hub answered its statistics with something else.
  const [localOnlyFor, setLocalOnlyFor] = useState<string | null>(null);
  const fromHub = useStats && localOnlyFor !== `${key}\u0000${period}`;
  const keyRef = useRef(key);
  useEffect(() => {
    if (keyRef.current === key) return;
    keyRef.current = key;
    setData(null);
    setAt(null);
    setFailed(null);
  }, [key]);

  usePoll(
    async () => {
      if (!cfg) return;
      const asked = key;
      const timer = setTimeout(() => setSlow(true), SLOW_READ_MS);
      try {
        let next: DashData | null = null;
        if (fromHub) {
          const startDay = periodStartDay(period, dayOf(now));
          const body = await fetchRequirementStats(cfg, {
            tz: localZoneName(),
            days: DASH_DAYS,
            recent: DASH_RECENT,
            from: startDay === null ? undefined : new Date(startOfDayMs(startDay)).toISOString(),
            projectId: projectId ?? undefined,
          });
          const stats = readHubStats(body);
          if (!stats) {
            // The restart with the local source reads the rows.
            setLocalOnlyFor(`${asked}\u0000${period}`);
            return;
          }
          next = { kind: "hub", stats, period };
        }
        if (!next) {
          const all = await listAllRequirementsForDashboard(cfg);
          next = { kind: "local", rows: all.rows, partial: all.partial };
        }
        if (asked !== keyRef.current) return;
        setData(next);
        setAt(Date.now());
        setFailed(null);
      } catch (e) {
        if (asked === keyRef.current) setFailed(e instanceof Error ? e.message : String(e));
        throw e;
      } finally {
        clearTimeout(timer);
        setSlow(false);
      }
    },
    fromHub ? STATS_POLL_MS : LOCAL_POLL_MS,
    // The local count does not depend on the period.
    [key, fromHub, fromHub ? period : null, attempt],
  );

  return { data, at, slow, failed, retry: () => setAttempt((n) => n + 1) };
}
