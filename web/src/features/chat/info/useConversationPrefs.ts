// The conversation's "pin" and "mute" switches. They read and write the same
// records as the agents list's row menu (the profile's pin list and the
// notification settings' muted agents), so the two always agree.
import { useCallback, useMemo, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { readStored } from "#/platform/storage";
import { parsePins, pinKeyFor, subscribePins, togglePin } from "#/features/shell/pins";
import { isMuted, notifyProfileKey, readNotifySettings, saveNotifySettings, subscribeNotifySettings, type NotifySettings } from "#/features/notify/settings";

export interface ConversationPrefs {
  pinned: boolean;
  // null where notifications are not kept (outside the desktop shell).
  muted: boolean | null;
  togglePinned(): void;
  toggleMuted(): void;
}

export function toggledMute(s: NotifySettings, profileKey: string, alias: string): NotifySettings {
  const list = s.mutedByProfile[profileKey] ?? [];
  const next = list.includes(alias) ? list.filter((a) => a !== alias) : [...list, alias];
  return { ...s, mutedByProfile: { ...s.mutedByProfile, [profileKey]: next } };
}

export function useConversationPrefs(cfg: Pick<HubConfig, "profileId" | "serverUrl" | "username">, alias: string): ConversationPrefs {
  const profileId = cfg.profileId;
  // The stored text is the snapshot: it stays the same object while nothing changes.
  const pinsText = useSyncExternalStore(subscribePins, () => readStored(pinKeyFor(profileId)));
  const pins = useMemo(() => parsePins(pinsText), [pinsText]);
  const canMute = isDesktopShell();
  const settings = useSyncExternalStore(subscribeNotifySettings, () => (canMute ? readNotifySettings() : null));
  const muteKey = notifyProfileKey(cfg);
  const togglePinned = useCallback(() => void togglePin(profileId, alias), [profileId, alias]);
  const toggleMuted = useCallback(() => {
    if (!canMute) return;
    saveNotifySettings(toggledMute(readNotifySettings(), muteKey, alias));
  }, [canMute, muteKey, alias]);
  return { pinned: pins.includes(alias), muted: settings ? isMuted(settings, muteKey, alias) : null, togglePinned, toggleMuted };
}
