import { useEffect, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { WEAK_PASSWORD_KEY, weakPasswordFlags } from "./weakPasswordFlags";

type Account = Pick<HubConfig, "serverUrl" | "username">;

let pageHydrated = false;

// Whether the account is flagged; follows other windows' changes through the
// storage event (a cleared storage included).
export function useWeakPassword(cfg: Account | null | undefined): boolean {
  useEffect(() => {
    if (!pageHydrated) {
      pageHydrated = true;
      weakPasswordFlags.hydrate();
    }
    const onStorage = (event: StorageEvent) => {
      if (event.key === WEAK_PASSWORD_KEY || event.key === null) weakPasswordFlags.hydrate();
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);
  useSyncExternalStore(weakPasswordFlags.subscribe, weakPasswordFlags.snapshot);
  return weakPasswordFlags.isFlagged(cfg);
}
