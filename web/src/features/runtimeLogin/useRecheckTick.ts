// Quota badges read "now" when they draw; this moves that clock on when a
// window may have reset (after `waitMs`) and when the window comes back to
// the front, since timers stall while it is hidden.
import { useEffect } from "react";

export function useRecheckTick(waitMs: number | null, tick: () => void, deps: readonly unknown[]): void {
  useEffect(() => {
    if (waitMs === null) return;
    const timer = setTimeout(tick, waitMs);
    const wake = () => document.visibilityState === "visible" && tick();
    document.addEventListener("visibilitychange", wake);
    window.addEventListener("focus", wake);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("visibilitychange", wake);
      window.removeEventListener("focus", wake);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the caller names what restarts the wait
  }, [waitMs, ...deps]);
}
