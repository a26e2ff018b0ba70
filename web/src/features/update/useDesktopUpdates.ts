import { useEffect, useState, useSyncExternalStore } from "react";
import { desktopUpdates } from "./desktopUpdates";

// Re-renders on every change of this window's update store.
export function useDesktopUpdates() {
  useSyncExternalStore(desktopUpdates.subscribe, desktopUpdates.revision);
  return desktopUpdates;
}

// A clock for "checked n min ago" texts, ticking twice a minute.
export function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(id);
  }, []);
  return now;
}
