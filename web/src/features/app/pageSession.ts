// The page's own session controller: the real profile client, credential
// book, local Hub client, window events and polling routine.
import { installLocalDaemon, localHubStatus, scanLocalDaemon, startLocalHub } from "#/features/localHub/client";
import { fetchAuthMe } from "#/hub/account/authMe";
import { registerStopScopeHook, stopScopeWork } from "#/hub/caches/hooks";
import { screenCaches } from "#/hub/caches/screenCaches";
import { clearConditionalReads } from "#/hub/conditional";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { PollRunner } from "#/hub/poll/pollRunner";
import { setNetworkIdPersister } from "#/hub/send/sendTask";
import { prefetchStatus } from "#/hub/status";
import { loadThemeMode, loadThemeStyle } from "#/platform/appearance/preferences";
import { theme } from "#/platform/appearance/theme";
import { credentials } from "#/platform/credentials";
import { detectClientOs, normaliseOs, onboardingLog } from "#/platform/diagnostics/onboarding";
import { profiles } from "#/platform/profiles";
import {
  closeSettingsWindow,
  knownSettingsCategory,
  listenSessionChanged,
  listenSettingsCategory,
  notifySessionChanged,
} from "#/platform/windows/settingsWindow";
import type { WindowDecision } from "./roles";
import { clearWarmResume, recallScreen, rememberScreen } from "#/features/shell/warmResume";
import { setNodeRolesFromRows } from "#/features/unread/nodeRoles";
import { SessionController } from "./session";

// Kept across the account view's rebuilds (theme, scale), for the page's life.
// The shell's memory: the rail's agents tab and a rebuilt account view read
// the same record the session restores from.
const warmResume = { get: recallScreen, set: rememberScreen, clear: clearWarmResume };

export const paintTwice = (): Promise<void> =>
  new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

function shellPlatform(): unknown {
  return (globalThis as { __RAVO_SHELL__?: { platform?: unknown } }).__RAVO_SHELL__?.platform;
}

export function createPageSession(window: WindowDecision): SessionController {
  return new SessionController({
    window,
    profiles,
    credentials,
    localHub: { localHubStatus, startLocalHub, scanLocalDaemon, installLocalDaemon },
    fetchAuthMe: (cfg) => fetchAuthMe(cfg),
    prefetchStatus: (cfg) => prefetchStatus(cfg),
    clearMemoryCaches: () => {
      clearConditionalReads();
      screenCaches.clearSwrMemoryCaches();
    },
    // The conversation cache plugs in with the chat screens.
    forgetConversations: () => {},
    stopScopeWork,
    registerStopScopeHook,
    setNetworkIdPersister,
    windows: {
      notifySessionChanged,
      closeSettingsWindow,
      listenSessionChanged,
      listenSettingsCategory,
    },
    knownSettingsCategory,
    onboarding: { record: (event) => onboardingLog.record({ ...event, os: normaliseOs(event.os) }) },
    clientOs: detectClientOs(shellPlatform()),
    paint: paintTwice,
    startPoll: (task, intervalMs) => {
      const runner = new PollRunner(
        () => task,
        () => intervalMs,
        undefined,
      );
      runner.start();
      return () => runner.stop();
    },
    // Avatars, node roles and the voice and storage settings refresh from
    // here once their stores exist.
    refreshHub: async (cfg) => {
      const nodes = await fetchHubNodes(cfg, { light: true });
      setNodeRolesFromRows(nodes);
      return nodes;
    },
    prepareAccount: async () => {},
    applyStoredTheme: () => {
      const mode = loadThemeMode();
      const style = loadThemeStyle();
      if (mode) theme.setThemePreference(mode);
      if (style) theme.setThemeStyle(style);
    },
    warmResume,
    log: (text, error) => console.warn(text, error instanceof Error ? error.message : String(error)),
  });
}
