// The last agent pane screen per agent scope, for the life of the page. It
// lives outside React so that a rebuilt account view (theme, scale or
// account change) lands where the user was; the root's account operations
// clear it.
import type { HubConfig } from "#/platform/hubConfig";
import { AGENT_PANE_SCREENS, type ScreenState } from "./screenState";

const memory = new Map<string, ScreenState>();

export function agentScopeKey(cfg: Pick<HubConfig, "profileId" | "username" | "serverUrl" | "networkId">): string {
  return [cfg.profileId || cfg.username || "", cfg.serverUrl, cfg.networkId ?? ""].join("|");
}

// Only agent pane screens are remembered; any other screen leaves the
// memory as it was, so the agents tab can return to it.
export function rememberScreen(scope: string, screen: ScreenState): void {
  if (AGENT_PANE_SCREENS.has(screen.name)) memory.set(scope, screen);
}

export const recallScreen = (scope: string): ScreenState | undefined => memory.get(scope);

export function clearWarmResume(): void {
  memory.clear();
}
