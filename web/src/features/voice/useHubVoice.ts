import { useEffect, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { getHubVoiceSnapshot, setActiveHubVoiceConfig, subscribeHubVoice } from "#/hub/voice/hubVoice";

// The focused account's Hub voice snapshot, following the account.
export function useHubVoice(cfg: HubConfig | null) {
  useEffect(() => setActiveHubVoiceConfig(cfg), [cfg]);
  return useSyncExternalStore(subscribeHubVoice, getHubVoiceSnapshot);
}
