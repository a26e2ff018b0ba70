// The live flow while the matrix is on screen: a read every 12 seconds, only
// while the page is visible and the window focused; a late reply after the
// view went away is dropped.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { EMPTY_FLOW, pollLiveFlow, type LiveFlowState } from "#/hub/org/liveFlowClient";

export const ORG_LIVE_FLOW_POLL_MS = 12000;

const watching = () => document.visibilityState === "visible" && document.hasFocus();

export function useLiveFlow(cfg: HubConfig, networkId: string, active: boolean, now: () => number = Date.now): LiveFlowState {
  const [flow, setFlow] = useState<LiveFlowState>(EMPTY_FLOW);
  useEffect(() => {
    if (!active) return;
    const controller = new AbortController();
    let state = EMPTY_FLOW;
    let busy = false;
    let last = 0;
    const run = async (force = false) => {
      if (busy || !watching() || (!force && Date.now() - last < ORG_LIVE_FLOW_POLL_MS - 50)) return;
      busy = true;
      last = Date.now();
      try {
        state = await pollLiveFlow(cfg, networkId, state, now(), controller.signal);
        if (!controller.signal.aborted) setFlow(state);
      } catch {
        // The next poll tries again; what is shown stays.
      } finally {
        busy = false;
      }
    };
    const wake = () => void run(Date.now() - last >= ORG_LIVE_FLOW_POLL_MS);
    void run(true);
    const timer = setInterval(() => void run(), ORG_LIVE_FLOW_POLL_MS);
    document.addEventListener("visibilitychange", wake);
    window.addEventListener("focus", wake);
    return () => {
      controller.abort();
      clearInterval(timer);
      document.removeEventListener("visibilitychange", wake);
      window.removeEventListener("focus", wake);
    };
  }, [cfg, networkId, active, now]);
  return flow;
}
