import { describe, expect, it } from "vitest";
import { decideWindowRole, updatePromptMode, type WindowRole } from "./roles";

describe("decideWindowRole", () => {
  // First match wins: each row's query also carries every later row's values.
  const order: Array<[string, boolean, WindowRole]> = [
    ["tray=1&imageViewer=1&taskWindow=1&daemonSettings=a&profile=p&network=n&chat=x", true, "tray"],
    ["tray=1", false, "tray"],
    ["imageViewer=1&taskWindow=1&daemonSettings=a&profile=p&network=n&chat=x", true, "imageViewer"],
    ["imageViewer=1", false, "frame"],
    ["taskWindow=1&daemonSettings=a&profile=p&network=n&chat=x", true, "taskWindow"],
    ["taskWindow=1", false, "frame"],
    ["daemonSettings=a&profile=p&network=n&chat=x", true, "daemonSettings"],
    ["daemonSettings=a&profile=p&network=n", false, "frame"],
    // A blank value keeps the role; the window says its account is missing.
    ["daemonSettings=a&profile=&network=n", true, "daemonSettings"],
    ["daemonSettings=&profile=p&network=n", true, "daemonSettings"],
    ["tray=0&imageViewer=yes&taskWindow=true", true, "frame"],
    ["", true, "frame"],
  ];
  it.each(order)("%s (shell %s) → %s", (query, inShell, role) => {
    expect(decideWindowRole(query, inShell).role).toBe(role);
  });

  const frames: Array<[string, boolean, { dedicatedChat: boolean; settingsWindow: boolean; workspaceWindow: boolean; mainWindow: boolean; requestedProfileId: string | null }]> = [
    ["", true, { dedicatedChat: false, settingsWindow: false, workspaceWindow: false, mainWindow: true, requestedProfileId: null }],
    ["", false, { dedicatedChat: false, settingsWindow: false, workspaceWindow: false, mainWindow: false, requestedProfileId: null }],
    ["chat=ada&settings=1", true, { dedicatedChat: true, settingsWindow: true, workspaceWindow: false, mainWindow: false, requestedProfileId: null }],
    ["chat=ada&profile=p-1", true, { dedicatedChat: true, settingsWindow: false, workspaceWindow: false, mainWindow: false, requestedProfileId: "p-1" }],
    ["chat=ada&profile=p-1", false, { dedicatedChat: false, settingsWindow: false, workspaceWindow: false, mainWindow: false, requestedProfileId: null }],
    ["workspace=p-2&chat=ada&profile=p-1", true, { dedicatedChat: true, settingsWindow: false, workspaceWindow: true, mainWindow: false, requestedProfileId: "p-2" }],
    ["chat=%20%20&workspace=", true, { dedicatedChat: false, settingsWindow: false, workspaceWindow: false, mainWindow: true, requestedProfileId: null }],
    ["settings=1&category=voice&detail=mic", true, { dedicatedChat: false, settingsWindow: true, workspaceWindow: false, mainWindow: false, requestedProfileId: null }],
  ];
  it.each(frames)("frame flags of %s (shell %s)", (query, inShell, flags) => {
    expect(decideWindowRole(query, inShell)).toMatchObject({ role: "frame", ...flags });
  });

  it("a chat window that also asks for settings is both; the chat decides its content", () => {
    const w = decideWindowRole("chat=ada&settings=1", true);
    expect([w.dedicatedChat, w.settingsWindow, w.mainWindow]).toEqual([true, true, false]);
  });

  it("reads the settings place only in a settings window", () => {
    expect(decideWindowRole("settings=1&category=voice&detail=mic", true)).toMatchObject({ settingsCategory: "voice", settingsDetail: "mic" });
    expect(decideWindowRole("category=voice&detail=mic", true)).toMatchObject({ settingsCategory: null, settingsDetail: null });
  });
});

describe("updatePromptMode", () => {
  const cases: Array<[string, boolean, string]> = [
    ["", false, "auto"],
    ["chat=ada", false, "auto"],
    ["", true, "auto"],
    ["chat=ada", true, "none"],
    ["workspace=p-1", true, "none"],
    ["settings=1", true, "manual"],
    ["tray=1", true, "none"],
    ["tray=1", false, "none"],
    ["imageViewer=1", true, "none"],
    ["taskWindow=1", true, "none"],
    ["daemonSettings=a&profile=p&network=n", true, "none"],
  ];
  it.each(cases)("%s (shell %s) → %s", (query, inShell, mode) => {
    expect(updatePromptMode(decideWindowRole(query, inShell))).toBe(mode);
  });
});
