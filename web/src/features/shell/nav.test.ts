import { describe, expect, it } from "vitest";
import { chooseAppLayout } from "./layout";
import { agentTabReturnScreen, desktopBack, desktopExit, navActiveKey, navChromeFor, phoneSwipeBack, railActiveKey, taskBadgeText } from "./nav";
import { SCREEN_NAMES, type ScreenName, type ScreenState } from "./screenState";

// name → [navActiveKey, rail rule]
const ACTIVE: Record<ScreenName, [ScreenName, ScreenName]> = {
  login: ["login", "login"],
  agents: ["agents", "agents"],
  chat: ["agents", "agents"],
  dm: ["agents", "agents"],
  group: ["agents", "agents"],
  nodeInfo: ["agents", "agents"],
  nodeDetail: ["agents", "agents"],
  guidedSetup: ["agents", "agents"],
  picker: ["agents", "server"],
  wizard: ["agents", "server"],
  quickCreate: ["quickCreate", "quickCreate"],
  tasks: ["tasks", "tasks"],
  taskDetail: ["tasks", "tasks"],
  scheduled: ["scheduled", "scheduled"],
  org: ["org", "org"],
  messages: ["messages", "messages"],
  studio: ["studio", "studio"],
  settings: ["settings", "settings"],
  server: ["server", "server"],
  serverPending: ["server", "server"],
  serverDaemon: ["server", "server"],
  serverNodes: ["server", "server"],
  serverNodeDetail: ["server", "server"],
  logs: ["server", "server"],
  hubUsage: ["server", "server"],
  orgMembers: ["server", "server"],
  hubProviders: ["server", "server"],
  hubEnv: ["server", "server"],
  hubVoice: ["server", "server"],
  hubSkills: ["server", "server"],
  hubTokens: ["server", "server"],
  nodeTools: ["server", "server"],
};

describe("active tab", () => {
  it("covers every screen name", () => {
    expect(Object.keys(ACTIVE).sort()).toEqual([...SCREEN_NAMES].sort());
    expect(SCREEN_NAMES).toHaveLength(32);
  });
  it.each(SCREEN_NAMES)("%s", (name) => {
    expect([navActiveKey(name), railActiveKey(name)]).toEqual(ACTIVE[name]);
  });
});

describe("navChromeFor", () => {
  const bottom: ScreenName[] = ["agents", "tasks", "scheduled", "org", "messages", "studio", "settings", "quickCreate", "serverPending", "serverNodes", "serverNodeDetail", "hubSkills"];
  it.each(SCREEN_NAMES)("desktop %s has none", (name) => expect(navChromeFor("desktop", name)).toBe("none"));
  it.each(SCREEN_NAMES)("phone %s", (name) => expect(navChromeFor("phone", name)).toBe(bottom.includes(name) ? "bottomTabs" : "none"));
  it("hides the bar on a settings sub-page", () => {
    expect(navChromeFor("phone", "settings", true)).toBe("none");
    expect(navChromeFor("phone", "agents", true)).toBe("bottomTabs");
  });
});

describe("agentTabReturnScreen", () => {
  const chat: ScreenState = { name: "chat", alias: "bot" };
  it.each<[string, Parameters<typeof agentTabReturnScreen>, ScreenState | null]>([
    ["agents while a chat is open does nothing", ["agents", chat, "desktop", chat], null],
    ["agents from tasks returns to the remembered chat", ["agents", { name: "tasks" }, "desktop", chat], chat],
    ["agents without memory shows the list", ["agents", { name: "tasks" }, "desktop", undefined], { name: "agents" }],
    ["the phone bar does not resume", ["agents", { name: "tasks" }, "phone", chat], { name: "agents" }],
    ["desktop: picker lights server, so agents resumes", ["agents", { name: "picker" }, "desktop", chat], chat],
    ["phone: picker belongs to agents", ["agents", { name: "picker" }, "phone", chat], null],
    ["phone tasks from a task's detail does nothing", ["tasks", { name: "taskDetail", taskId: "t1" }, "phone", null], null],
    ["phone settings", ["settings", { name: "org" }, "phone", null], { name: "settings" }],
  ])("%s", (_, args, want) => expect(agentTabReturnScreen(...args)).toEqual(want));
});

describe("back targets", () => {
  const chat: ScreenState = { name: "chat", alias: "bot" };
  // screen → [desktop back, desktop exit, phone swipe]
  const rows: Array<[ScreenState, ScreenState | null, ScreenState | null, ScreenState | null]> = [
    [chat, { name: "agents" }, { name: "agents" }, { name: "agents" }],
    [{ name: "dm", alias: "ann" }, { name: "agents" }, { name: "agents" }, { name: "agents" }],
    [{ name: "group", alias: "g1" }, { name: "agents" }, { name: "agents" }, { name: "agents" }],
    [{ name: "nodeInfo", alias: "d", daemonMgmt: true }, { name: "chat", alias: "d", daemonMgmt: true }, { name: "chat", alias: "d", daemonMgmt: true }, { name: "chat", alias: "d", daemonMgmt: true }],
    [{ name: "nodeInfo", alias: "bot" }, chat, chat, chat],
    [{ name: "nodeDetail", alias: "bot" }, { name: "agents" }, { name: "agents" }, { name: "agents" }],
    [{ name: "taskDetail", taskId: "t1" }, { name: "tasks" }, { name: "tasks" }, { name: "tasks" }],
    [{ name: "serverDaemon" }, { name: "server" }, { name: "server" }, { name: "server" }],
    [{ name: "serverNodeDetail", alias: "n" }, { name: "serverNodes" }, { name: "serverNodes" }, null],
    [{ name: "logs" }, { name: "server" }, { name: "server" }, { name: "server" }],
    [{ name: "picker" }, { name: "server" }, { name: "server" }, { name: "agents" }],
    [{ name: "picker", fromQuickCreate: { name: "n" } }, { name: "quickCreate", draft: { name: "n" } }, { name: "quickCreate", draft: { name: "n" } }, { name: "quickCreate", draft: { name: "n" } }],
    [{ name: "wizard" }, { name: "picker" }, { name: "serverNodes" }, { name: "picker" }],
    [{ name: "wizard", back: chat }, chat, chat, chat],
    [{ name: "quickCreate" }, { name: "agents" }, { name: "agents" }, null],
    [{ name: "guidedSetup" }, { name: "agents" }, { name: "agents" }, null],
    [{ name: "scheduled" }, null, null, null],
    [{ name: "scheduled", back: { name: "org" } }, { name: "org" }, { name: "org" }, { name: "org" }],
    [{ name: "hubProviders" }, null, null, { name: "server" }],
    [{ name: "hubProviders", back: chat }, chat, chat, chat],
    [{ name: "hubTokens", back: chat }, chat, chat, chat],
    [{ name: "hubVoice" }, null, null, { name: "server" }],
    [{ name: "hubEnv" }, null, null, { name: "server" }],
    [{ name: "hubUsage" }, null, null, { name: "server" }],
    [{ name: "orgMembers" }, null, null, { name: "server" }],
    [{ name: "serverPending", tab: "skills" }, null, null, { name: "server" }],
    [{ name: "server" }, null, null, { name: "settings" }],
    [{ name: "login" }, null, null, null],
    [{ name: "agents" }, null, null, null],
    [{ name: "tasks" }, null, null, null],
    [{ name: "org" }, null, null, null],
    [{ name: "messages" }, null, null, null],
    [{ name: "settings" }, null, null, null],
  ];
  it.each(rows)("%o", (screen, back, exit, swipe) => {
    expect(desktopBack(screen)).toEqual(back);
    expect(desktopExit(screen)).toEqual(exit);
    expect(phoneSwipeBack(screen)).toEqual(swipe);
  });
});

describe("chooseAppLayout", () => {
  it.each<[number, boolean, string]>([
    [859, true, "phone"],
    [860, true, "desktop"],
    [2560, true, "desktop"],
    [860, false, "phone"],
    [2560, false, "phone"],
  ])("%i wide, in shell %s: %s", (width, inShell, want) => expect(chooseAppLayout(width, inShell)).toBe(want));
});

describe("taskBadgeText", () => {
  it.each<[number | null | undefined, string | null]>([
    [0, null],
    [-3, null],
    [Number.NaN, null],
    [null, null],
    [undefined, null],
    [1, "1"],
    [99, "99"],
    [100, "99+"],
    [150, "99+"],
  ])("%s → %s", (count, want) => expect(taskBadgeText(count)).toBe(want));
});
