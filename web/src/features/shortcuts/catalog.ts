import { t } from "#/i18n/translate";
import "./texts";

// The rebindable shortcuts, in the order that settles duplicate bindings: an
// earlier shortcut keeps a combination that a later one also claims.
export const SHORTCUT_GROUPS = ["nav", "chat", "input"] as const;
export type ShortcutGroup = (typeof SHORTCUT_GROUPS)[number];

export const SHORTCUT_IDS = [
  "nav.search",
  "nav.settings",
  "nav.tab.agents",
  "nav.tab.tasks",
  "nav.tab.scheduled",
  "nav.tab.messages",
  "nav.tab.server",
  "nav.tab.org",
  "nav.tab.studio",
  "input.voiceHold",
  "input.voiceToggle",
] as const;
export type ShortcutId = (typeof SHORTCUT_IDS)[number];

export interface ShortcutDef {
  id: ShortcutId;
  group: ShortcutGroup;
  defaultCombo: string;
}

const DEFAULTS: Readonly<Record<ShortcutId, string>> = {
  "nav.search": "Mod+K",
  "nav.settings": "Mod+,",
  "nav.tab.agents": "Mod+1",
  "nav.tab.tasks": "Mod+2",
  "nav.tab.scheduled": "Mod+3",
  "nav.tab.messages": "Mod+4",
  "nav.tab.server": "Mod+5",
  "nav.tab.org": "Mod+6",
  "nav.tab.studio": "Mod+7",
  "input.voiceHold": "Mod+Shift+Space",
  "input.voiceToggle": "Mod+Shift+M",
};

export const SHORTCUTS: readonly ShortcutDef[] = SHORTCUT_IDS.map((id) => ({
  id,
  group: id.slice(0, id.indexOf(".")) as ShortcutGroup,
  defaultCombo: DEFAULTS[id],
}));

export const isShortcutId = (value: unknown): value is ShortcutId => typeof value === "string" && (SHORTCUT_IDS as readonly string[]).includes(value);
export const defaultCombo = (id: ShortcutId): string => DEFAULTS[id];
export const shortcutLabel = (id: ShortcutId): string => t(`shortcuts.label.${id}`);
export const shortcutGroupLabel = (group: ShortcutGroup): string => t(`shortcuts.group.${group}`);

// Keys that act in fixed places and are listed for reference only.
export const FIXED_SHORTCUT_IDS = ["closeOverlay", "viewerPrevNext", "rulesFind", "chatFind", "logsFind", "pasteFiles"] as const;
export type FixedShortcutId = (typeof FIXED_SHORTCUT_IDS)[number];
export interface FixedShortcut {
  id: FixedShortcutId;
  combos: readonly string[];
}
export const FIXED_SHORTCUTS: readonly FixedShortcut[] = [
  { id: "closeOverlay", combos: ["Escape"] },
  { id: "viewerPrevNext", combos: ["ArrowLeft", "ArrowRight"] },
  { id: "rulesFind", combos: ["Mod+F"] },
  { id: "chatFind", combos: ["Mod+F"] },
  { id: "logsFind", combos: ["Mod+F"] },
  { id: "pasteFiles", combos: ["Mod+V"] },
];
export const fixedShortcutLabel = (id: FixedShortcutId): string => t(`shortcuts.fixed.${id}`);

// Combinations the interface itself (editing, window, composer, zoom) answers.
export interface ReservedCombo {
  combo: string;
  action: string;
}
export const RESERVED_COMBOS: readonly ReservedCombo[] = [
  { combo: "Mod+A", action: "selectAll" },
  { combo: "Mod+C", action: "copy" },
  { combo: "Mod+V", action: "paste" },
  { combo: "Mod+X", action: "cut" },
  { combo: "Mod+Z", action: "undo" },
  { combo: "Mod+Shift+Z", action: "redo" },
  { combo: "Mod+Y", action: "redo" },
  { combo: "Mod+Q", action: "quit" },
  { combo: "Mod+W", action: "closeWindow" },
  { combo: "Mod+H", action: "hideWindow" },
  { combo: "Mod+M", action: "minimize" },
  { combo: "Mod+Enter", action: "sendOrNewline" },
  { combo: "Mod+=", action: "zoomIn" },
  { combo: "Mod+Shift+=", action: "zoomIn" },
  { combo: "Mod+-", action: "zoomOut" },
  { combo: "Mod+0", action: "zoomReset" },
];
export const reservedActionLabel = (action: string): string => t(`shortcuts.reserved.${action}`);

// Combinations the operating system keeps: pressing them never reaches the page.
const OS_RESERVED_MAC: readonly ReservedCombo[] = [
  { combo: "Mod+Space", action: "spotlight" },
  { combo: "Ctrl+Space", action: "inputSource" },
  { combo: "Ctrl+Alt+Space", action: "inputSource" },
  { combo: "Mod+Ctrl+Space", action: "emoji" },
  { combo: "Mod+Alt+Space", action: "finderSearch" },
  { combo: "Mod+Tab", action: "switchApp" },
];
const OS_RESERVED_OTHER: readonly ReservedCombo[] = [
  { combo: "Mod+Space", action: "imeToggle" },
  { combo: "Mod+Alt+Delete", action: "securityOptions" },
  { combo: "Mod+Shift+Escape", action: "taskManager" },
  { combo: "Mod+Escape", action: "startMenu" },
];
export const OS_RESERVED_COMBOS = (mac: boolean): readonly ReservedCombo[] => (mac ? OS_RESERVED_MAC : OS_RESERVED_OTHER);
export const systemActionLabel = (action: string): string => t(`shortcuts.system.${action}`);

export const TAB_SCREENS = ["agents", "tasks", "scheduled", "messages", "server", "org", "studio"] as const;
export type TabScreen = (typeof TAB_SCREENS)[number];
export type VoiceMode = "hold" | "toggle";

export type ShortcutAction =
  | { kind: "agentSearch" }
  | { kind: "settings" }
  | { kind: "voice"; mode: VoiceMode }
  | { kind: "screen"; screen: TabScreen };

export function shortcutAction(id: ShortcutId): ShortcutAction {
  if (id === "nav.search") return { kind: "agentSearch" };
  if (id === "nav.settings") return { kind: "settings" };
  if (id === "input.voiceHold") return { kind: "voice", mode: "hold" };
  if (id === "input.voiceToggle") return { kind: "voice", mode: "toggle" };
  return { kind: "screen", screen: id.slice("nav.tab.".length) as TabScreen };
}

export const isVoiceShortcut = (id: ShortcutId | null | undefined): id is "input.voiceHold" | "input.voiceToggle" =>
  id === "input.voiceHold" || id === "input.voiceToggle";
