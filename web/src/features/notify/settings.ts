// The notification settings ("notify_settings_v1", kept only inside the
// desktop shell): read once and cached; a save, or a change made in another
// window, replaces the cache and tells the subscribers.
import type { HubConfig } from "#/hub/config";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { ListenerSet } from "#/platform/listenerSet";
import { pageStorage, readStored, writeStored } from "#/platform/storage";

export const NOTIFY_SETTINGS_KEY = "notify_settings_v1";

export interface QuietHours {
  enabled: boolean;
  start: string;
  end: string;
}

export interface NotifySettings {
  soundEnabled: boolean;
  quiet: QuietHours;
  enabled: boolean;
  mode: "new" | "all";
  mutedByProfile: Record<string, string[]>;
  keepAlive: boolean;
  permissionPrompted: boolean;
  dndBypass: boolean;
}

export const DEFAULT_NOTIFY_SETTINGS: NotifySettings = {
  soundEnabled: true,
  quiet: { enabled: false, start: "22:00", end: "08:00" },
  enabled: true,
  mode: "all",
  mutedByProfile: {},
  keepAlive: false,
  permissionPrompted: false,
  dndBypass: true,
};

// "H:MM" or "HH:MM" as minutes of the day; null when it does not parse.
export function parseClock(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const m = /^(\d{1,2}):(\d{2})$/.exec(text);
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  return h <= 23 && min <= 59 ? h * 60 + min : null;
}

function mutedLists(value: unknown): Record<string, string[]> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return {};
  const out: Record<string, string[]> = {};
  for (const [key, list] of Object.entries(value)) {
    if (!Array.isArray(list)) continue;
    const aliases = [...new Set(list.filter((a): a is string => typeof a === "string" && a.trim() !== "").map((a) => a.trim()))];
    if (aliases.length > 0) out[key] = aliases;
  }
  return out;
}

export function parseNotifySettings(text: string | null): NotifySettings {
  let v: Record<string, unknown> = {};
  try {
    const parsed: unknown = text === null ? null : JSON.parse(text);
    if (typeof parsed === "object" && parsed !== null && !Array.isArray(parsed)) v = parsed as Record<string, unknown>;
  } catch {
    // Unreadable settings are the defaults.
  }
  const q = typeof v.quiet === "object" && v.quiet !== null ? (v.quiet as Record<string, unknown>) : {};
  const d = DEFAULT_NOTIFY_SETTINGS;
  const clock = (value: unknown, fallback: string) => (parseClock(value) === null ? fallback : (value as string));
  return {
    soundEnabled: v.soundEnabled !== false,
    quiet: { enabled: q.enabled === true, start: clock(q.start, d.quiet.start), end: clock(q.end, d.quiet.end) },
    enabled: v.enabled !== false,
    mode: v.mode === "new" ? "new" : "all",
    mutedByProfile: mutedLists(v.mutedByProfile),
    keepAlive: v.keepAlive === true,
    permissionPrompted: v.permissionPrompted === true,
    dndBypass: v.dndBypass !== false,
  };
}

export function inQuietHours(quiet: QuietHours, minutes: number): boolean {
  if (!quiet.enabled) return false;
  const start = parseClock(quiet.start);
  const end = parseClock(quiet.end);
  if (start === null || end === null) return false;
  if (start === end) return true;
  return start < end ? minutes >= start && minutes < end : minutes >= start || minutes < end;
}

export function notifyProfileKey(cfg: Pick<HubConfig, "profileId" | "serverUrl" | "username"> | null | undefined): string {
  if (!cfg) return "";
  return cfg.profileId || `${cfg.serverUrl}|${cfg.username ?? ""}`;
}

export const isMuted = (s: NotifySettings, profileKey: string, agent: string): boolean => (s.mutedByProfile[profileKey] ?? []).includes(agent);

let cache: NotifySettings | null = null;
const listeners = new ListenerSet<[]>();
let storageHooked = false;

const store = () => (isDesktopShell() ? pageStorage() : null);

export function readNotifySettings(): NotifySettings {
  cache ??= parseNotifySettings(readStored(NOTIFY_SETTINGS_KEY, store()));
  return cache;
}

export function saveNotifySettings(next: NotifySettings): void {
  cache = next;
  writeStored(NOTIFY_SETTINGS_KEY, JSON.stringify(next), store());
  listeners.notify();
}

export function subscribeNotifySettings(listener: () => void): () => void {
  if (!storageHooked && typeof window !== "undefined") {
    storageHooked = true;
    // Another window saved (or storage was cleared): read again.
    window.addEventListener("storage", (e) => {
      if (e.key !== null && e.key !== NOTIFY_SETTINGS_KEY) return;
      cache = null;
      listeners.notify();
    });
  }
  return listeners.add(listener);
}

export function forgetNotifySettingsForTests(): void {
  cache = null;
}
