// The desktop tool rail beside a conversation and the sizes around it.
export const CHAT_TOOL_RAIL_WIDTH = 44;
export const CHAT_MIN_WIDTH_WITH_PANEL = 340;
export const PANEL_MIN_WIDTH = 260;
export const COMPOSER_HINT_MIN_WIDTH = 640;
export const COMPOSER_HEIGHT_MIN = 81;
export const COMPOSER_HEIGHT_KEY = "chat_composer_height_v1";

export const RAIL_TOOLS = ["info", "rules", "skills", "files", "tasks", "schedules", "logs"] as const;
export type RailTool = (typeof RAIL_TOOLS)[number];

// Null: the pane leaves no room, the panel is not docked.
export function dockedPanelWidth(preferred: number, pane: number): number | null {
  const width = Math.min(preferred, pane - CHAT_TOOL_RAIL_WIDTH - CHAT_MIN_WIDTH_WITH_PANEL);
  return width >= PANEL_MIN_WIDTH ? width : null;
}

export const chatToolRailReserve = (desktop: boolean) => (desktop ? CHAT_TOOL_RAIL_WIDTH : 0);

// Until the pane has been measured the hint shows.
export const composerShowsShortcutHint = (pane: number | undefined) => pane === undefined || pane >= COMPOSER_HINT_MIN_WIDTH;

export const chatInfoDrawerWidth = (innerWidth: number) => Math.min(360, Math.max(260, innerWidth - 48));

export function clampComposerHeight(px: number, innerHeight: number | undefined): number {
  const max = innerHeight && innerHeight > 0 ? Math.max(COMPOSER_HEIGHT_MIN, innerHeight - 200) : 480;
  if (!Number.isFinite(px)) return COMPOSER_HEIGHT_MIN;
  return Math.min(max, Math.max(COMPOSER_HEIGHT_MIN, px));
}

export function readComposerHeight(stored: string | null): number {
  const n = stored === null ? Number.NaN : Number(stored);
  return Number.isFinite(n) ? Math.max(COMPOSER_HEIGHT_MIN, Math.round(n)) : COMPOSER_HEIGHT_MIN;
}
