import { describe, expect, it } from "vitest";
import type { DetachedChatWindow } from "#/platform/profileFiles";
import { createChatWindows } from "./chatWindow";
import { createDaemonSettingsWindows } from "./daemonSettingsWindow";
import { FakeShell, settle } from "./fakeShell";
import { chatWindowLabel } from "./labels";
import { createSettingsWindow, requestedSettingsCategory } from "./settingsWindow";

const created = (shell: FakeShell) => shell.calls.filter((c) => c.name === "create_webview_window").map((c) => c.args);

describe("settings window", () => {
  it.each([
    ["a known category and detail", ["voice ", "voiceHub"], "/?settings=1&category=voice&detail=voiceHub", ["voice", "voiceHub"]],
    ["an unknown category, opened without one", ["nope", "x"], "/?settings=1", []],
    ["no category", [], "/?settings=1", []],
  ])("opens with %s", async (_name, args, url, remembered) => {
    const shell = new FakeShell();
    const seen: string[] = [];
    const open = createSettingsWindow(shell.page("main"), () => ({ rememberCategory: (c) => seen.push(c), requestDetail: (d) => seen.push(d) }));
    expect(await open.openSettingsWindow(...(args as [string?, string?]))).toBe(true);
    expect(created(shell)).toMatchObject([{ label: "settings", url, width: 960, height: 720, minWidth: 720, minHeight: 520 }]);
    expect(requestedSettingsCategory(url.slice(1))).toBe(remembered[0] ?? null);
    expect(seen).toEqual(remembered);
  });

  it("focuses an open settings window and sends it the category", async () => {
    const shell = new FakeShell(["main", "settings"]);
    const inSettings = createSettingsWindow(shell.page("settings"));
    const requests: unknown[] = [];
    inSettings.listenSettingsCategory((r) => requests.push(r));
    await settle();
    expect(await createSettingsWindow(shell.page("main")).openSettingsWindow("about")).toBe(true);
    await settle();
    expect(shell.names().slice(-3)).toEqual(["show", "set_focus", "emit"]);
    expect(requests).toEqual([{ category: "about", detail: null }]);
    expect(created(shell)).toEqual([]);
  });

  it("answers false when the window cannot be opened, so the caller shows the screen in place", async () => {
    const shell = new FakeShell();
    shell.createAnswer = () => ({ created: false, error: "Command webview|create_webview_window not allowed by ACL" });
    expect(await createSettingsWindow(shell.page("main")).openSettingsWindow()).toBe(false);
  });
});

describe("chat windows", () => {
  it("records a remembered chat last, replacing its earlier entry, then opens it by label", async () => {
    const shell = new FakeShell();
    let file: DetachedChatWindow[] = [
      { alias: "a", context: null },
      { alias: "b", context: "x" },
    ];
    const chats = createChatWindows(shell.page("main"), {
      loadDetachedChatWindows: async () => file,
      saveDetachedChatWindows: async (v) => void (file = v),
    });
    expect(await chats.openRememberedChatWindow("a", "p", "ctx")).toBe(true);
    expect(file).toEqual([
      { alias: "b", context: "x" },
      { alias: "a", context: "ctx" },
    ]);
    expect(created(shell)).toMatchObject([{ label: chatWindowLabel("a", "p"), url: "/?chat=a&profile=p", title: "a · ctx · Ravo" }]);
    // A second open focuses; a chat is not un-minimised.
    shell.calls.length = 0;
    expect(await chats.openChatWindow("a", "p")).toBe(true);
    expect(shell.names()).toEqual(["get_all_webviews", "show", "set_focus"]);
  });

  it("query-encodes what goes into the address", async () => {
    const shell = new FakeShell();
    await createChatWindows(shell.page("main")).openChatWindow("a&b=c 张", undefined);
    const url = String(created(shell)[0].url);
    expect(url.startsWith("/?")).toBe(true);
    expect(new URLSearchParams(url.slice(2)).get("chat")).toBe("a&b=c 张");
    expect(new URLSearchParams(url.slice(2)).has("profile")).toBe(false);
  });
});

describe("daemon-settings windows", () => {
  it("are not opened from a daemon-settings window", async () => {
    const shell = new FakeShell(["main", "daemon-settings-1"]);
    const target = { alias: "d", profileId: "p", networkId: "n" };
    expect(createDaemonSettingsWindows(shell.page("daemon-settings-1")).canOpenDaemonSettingsWindow()).toBe(false);
    expect(await createDaemonSettingsWindows(shell.page("daemon-settings-1")).openDaemonSettingsWindow(target)).toBe(false);
    expect(await createDaemonSettingsWindows(shell.page("main")).openDaemonSettingsWindow(target)).toBe(true);
    expect(created(shell)).toMatchObject([{ url: "/?daemonSettings=d&profile=p&network=n", title: "d · Daemon · Ravo" }]);
  });
});
