// What the connectivity dot shows for the Hub's state.
import type { ConnectivityState } from "#/hub/connectivity";

export const INDICATOR_TIP_MS = 4000;

export type IndicatorKind = "offline" | "reconnecting" | "slow";

// Nothing to report is null: the rail then shows only its version label.
export function indicatorKind(state: Pick<ConnectivityState, "offline" | "reconnecting" | "level">): IndicatorKind | null {
  if (state.offline) return "offline";
  if (state.reconnecting) return "reconnecting";
  if (state.level === "slow") return "slow";
  return null;
}
