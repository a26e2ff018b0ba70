// Which tab a screen lights, which chrome it gets, what a tab press sets and
// where back goes. Pure: the shell's components only read these.
import type { AppLayout } from "./layout";
import { PHONE_LEAF_SCREENS, SERVER_FAMILY, type ScreenName, type ScreenState } from "./screenState";

export type RailTab = "agents" | "tasks" | "scheduled" | "messages" | "server" | "org" | "studio";
export type PhoneTab = "agents" | "tasks" | "org" | "scheduled" | "settings";
export type NavTab = RailTab | PhoneTab;

// The desktop rail's tabs in order; settings stands apart at its foot.
export const RAIL_TABS: readonly RailTab[] = ["agents", "tasks", "scheduled", "messages", "server", "org", "studio"];
export const PHONE_TABS: readonly PhoneTab[] = ["agents", "tasks", "org", "scheduled", "settings"];
// The rail tabs a user may hide.
export const HIDEABLE_RAIL_TABS: readonly RailTab[] = ["tasks", "scheduled", "messages", "server", "org"];

const AGENT_KEYED: ReadonlySet<ScreenName> = new Set(["agents", "chat", "dm", "group", "nodeInfo", "nodeDetail", "picker", "wizard", "guidedSetup"]);

// The tab a screen belongs to (the phone bar's and the tab-press rule's):
// creating a node counts as agents work here.
export function navActiveKey(name: ScreenName): ScreenName {
  if (AGENT_KEYED.has(name)) return "agents";
  if (SERVER_FAMILY.has(name)) return "server";
  if (name === "taskDetail") return "tasks";
  return name;
}

// The desktop rail's own rule: beside the Hub navigation, creating a node
// is server work.
export function railActiveKey(name: ScreenName): ScreenName {
  if (SERVER_FAMILY.has(name)) return "server";
  return navActiveKey(name);
}

export type NavChrome = "none" | "bottomTabs";

export function navChromeFor(layout: AppLayout, name: ScreenName, settingsSubPage = false): NavChrome {
  if (layout === "desktop" || name === "login") return "none";
  if (PHONE_LEAF_SCREENS.has(name) || name === "server") return "none";
  if (name === "settings" && settingsSubPage) return "none";
  return "bottomTabs";
}

// A press on a phone tab or on the rail's agents tab: null when nothing
// changes. `remembered` is the warm-resume screen of the account's scope.
export function agentTabReturnScreen(tab: NavTab, current: ScreenState, layout: AppLayout, remembered?: ScreenState | null): ScreenState | null {
  const active = layout === "desktop" ? railActiveKey(current.name) : navActiveKey(current.name);
  if (active === tab) return null;
  if (tab === "agents" && layout === "desktop" && remembered) return remembered;
  return { name: tab };
}

// The rail's other tabs always set their screen, so the tasks tab leaves a
// task's detail for the board.
export const railTabScreen = (tab: Exclude<RailTab, "agents">): ScreenState => ({ name: tab });

const AGENTS: ScreenState = { name: "agents" };
const SERVER: ScreenState = { name: "server" };

// Back and exit of the desktop shell's screens; null where the screen has
// none (its sidebar or rail is the way out).
export function desktopBack(screen: ScreenState): ScreenState | null {
  switch (screen.name) {
    case "chat":
    case "dm":
    case "group":
    case "nodeDetail":
    case "quickCreate":
    case "guidedSetup":
      return AGENTS;
    case "nodeInfo":
      return chatOf(screen);
    case "taskDetail":
      return { name: "tasks" };
    case "picker":
      return screen.fromQuickCreate ? { name: "quickCreate", draft: screen.fromQuickCreate } : SERVER;
    case "serverDaemon":
    case "logs":
      return SERVER;
    case "serverNodeDetail":
      return { name: "serverNodes" };
    case "wizard":
      return screen.back ?? { name: "picker" };
    case "scheduled":
      return screen.back ?? null;
    case "hubProviders":
    case "hubTokens":
    case "nodeTools":
      return screen.back ?? null;
    default:
      return null;
  }
}

// Leaving a flow at its end rather than stepping back out of it.
export function desktopExit(screen: ScreenState): ScreenState | null {
  if (screen.name === "wizard") return screen.back ?? { name: "serverNodes" };
  return desktopBack(screen);
}

// Where the phone layout's edge swipe goes; null where it does nothing.
export function phoneSwipeBack(screen: ScreenState): ScreenState | null {
  switch (screen.name) {
    case "scheduled":
      return screen.back ?? null;
    case "chat":
    case "dm":
    case "group":
    case "nodeDetail":
      return AGENTS;
    case "picker":
      return screen.fromQuickCreate ? { name: "quickCreate", draft: screen.fromQuickCreate } : AGENTS;
    case "nodeInfo":
      return chatOf(screen);
    case "wizard":
      return screen.back ?? { name: "picker" };
    case "taskDetail":
      return { name: "tasks" };
    case "hubTokens":
    case "hubProviders":
      return screen.back ?? SERVER;
    case "hubEnv":
    case "hubVoice":
    case "hubUsage":
    case "orgMembers":
    case "logs":
    case "serverDaemon":
    case "serverPending":
      return SERVER;
    case "server":
      return { name: "settings" };
    default:
      return null;
  }
}

function chatOf(screen: { alias: string; daemonMgmt?: boolean }): ScreenState {
  return screen.daemonMgmt === undefined ? { name: "chat", alias: screen.alias } : { name: "chat", alias: screen.alias, daemonMgmt: screen.daemonMgmt };
}

// The task badge's text: null draws no badge.
export function taskBadgeText(count: number | null | undefined): string | null {
  if (typeof count !== "number" || !Number.isFinite(count) || count < 1) return null;
  return count > 99 ? "99+" : String(Math.floor(count));
}
