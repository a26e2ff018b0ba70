import { useSyncExternalStore } from "react";

// The settings screen shows its categories beside the rows from this width.
export const SETTINGS_TWO_PANE_QUERY = "(min-width: 640px)";

const media = () => (typeof window !== "undefined" && window.matchMedia ? window.matchMedia(SETTINGS_TWO_PANE_QUERY) : null);

export function useWideLayout(): boolean {
  return useSyncExternalStore(
    (l) => {
      const m = media();
      m?.addEventListener("change", l);
      return () => m?.removeEventListener("change", l);
    },
    () => media()?.matches ?? true,
  );
}
