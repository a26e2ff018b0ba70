// The version row's hidden counter: five taps, each within two seconds of the
// one before, reveal the pooled-HTTP switch, which then stays.
import type { SettingsPlatform } from "./catalog";

export const DIAGNOSTICS_TAPS = 5;
export const DIAGNOSTICS_TAP_GAP_MS = 2000;

export interface TapCounter {
  count: number;
  lastAt: number;
  revealed: boolean;
}

export const INITIAL_TAP_COUNTER: TapCounter = { count: 0, lastAt: 0, revealed: false };

export function tapVersion(counter: TapCounter, now: number): TapCounter {
  const count = counter.count > 0 && now - counter.lastAt < DIAGNOSTICS_TAP_GAP_MS ? counter.count + 1 : 1;
  return { count, lastAt: now, revealed: counter.revealed || count >= DIAGNOSTICS_TAPS };
}

export const showPooledHttpDiagnostics = (revealed: boolean, platform: SettingsPlatform): boolean => revealed && platform === "desktop";
