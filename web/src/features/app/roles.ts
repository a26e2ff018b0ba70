// Which part a window plays, read once from its address. Kept free of React
// and of the page so the whole table can be checked from plain strings.

export type WindowRole = "tray" | "imageViewer" | "taskWindow" | "daemonSettings" | "frame";

export interface WindowDecision {
  role: WindowRole;
  inShell: boolean;
  // Frame windows only: which kind of frame.
  dedicatedChat: boolean;
  settingsWindow: boolean;
  workspaceWindow: boolean;
  mainWindow: boolean;
  chatAlias: string | null;
  // The profile this window asked for: the workspace's, else a chat window's.
  requestedProfileId: string | null;
  settingsCategory: string | null;
  settingsDetail: string | null;
}

const value = (params: URLSearchParams, key: string): string | null => params.get(key)?.trim() || null;

export function decideWindowRole(query: string | URLSearchParams, inShell: boolean): WindowDecision {
  const params = typeof query === "string" ? new URLSearchParams(query) : query;
  const chatAlias = value(params, "chat");
  const workspace = value(params, "workspace");
  const settings = params.get("settings") === "1";
  const dedicatedChat = inShell && chatAlias !== null;
  const settingsWindow = inShell && settings;
  const workspaceWindow = inShell && workspace !== null;
  const base: WindowDecision = {
    role: "frame",
    inShell,
    dedicatedChat,
    settingsWindow,
    workspaceWindow,
    mainWindow: inShell && chatAlias === null && workspace === null && !settings,
    chatAlias,
    requestedProfileId: workspace ?? (dedicatedChat ? value(params, "profile") : null),
    settingsCategory: settingsWindow ? value(params, "category") : null,
    settingsDetail: settingsWindow ? value(params, "detail") : null,
  };
  const special = (role: WindowRole): WindowDecision => ({
    ...base,
    role,
    dedicatedChat: false,
    settingsWindow: false,
    workspaceWindow: false,
    mainWindow: false,
  });
  if (params.get("tray") === "1") return special("tray");
  if (inShell && params.get("imageViewer") === "1") return special("imageViewer");
  if (inShell && params.get("taskWindow") === "1") return special("taskWindow");
  // Any daemon-settings address, even one with a blank value, keeps its role:
  // the window then says its account is missing rather than becoming a
  // second main window (a second tray binding, doubled notifications).
  if (inShell && params.has("daemonSettings")) return special("daemonSettings");
  return base;
}

export type UpdatePromptMode = "auto" | "manual" | "none";

// Only frame windows carry the update prompt; a chat or workspace pop-out
// leaves it to the main window, and the settings window shows only the
// result of a check the user started there.
export function updatePromptMode(window: WindowDecision): UpdatePromptMode {
  if (window.role !== "frame") return "none";
  if (!window.inShell) return "auto";
  if (window.dedicatedChat || window.workspaceWindow) return "none";
  if (window.settingsWindow) return "manual";
  return "auto";
}
