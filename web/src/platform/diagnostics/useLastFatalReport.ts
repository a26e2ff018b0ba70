import { useMemo, useSyncExternalStore } from "react";
import { fatalStore, parseFatalReport, type FatalReport, type FatalStore } from "./fatalReport";

// The stored last crash, kept current through the store's saves, marks and clears.
export function useLastFatalReport(store: FatalStore = fatalStore): FatalReport | null {
  const text = useSyncExternalStore(
    (l) => store.subscribe(l),
    () => store.readText(),
  );
  return useMemo(() => parseFatalReport(text), [text]);
}
