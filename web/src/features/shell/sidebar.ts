// Which workspace sidebar stands beside a desktop screen, and how wide.
import { SERVER_FAMILY, type ScreenState } from "./screenState";

export type SidebarKind = "agents" | "tasks" | "hub";

export const SIDEBAR_WIDTH = 310;
export const TASK_SIDEBAR_WIDTH = 220;

// `isManagedAgent`: a managed daemon or the host supervisor, whose chat and
// node page take the whole width.
export function sidebarFor(screen: ScreenState, isManagedAgent: (alias: string) => boolean = () => false): SidebarKind | null {
  switch (screen.name) {
    case "studio":
    case "org":
    case "scheduled":
      return null;
    case "tasks":
    case "taskDetail":
      return "tasks";
    case "chat":
    case "nodeInfo":
    case "nodeDetail":
      return isManagedAgent(screen.alias) ? null : "agents";
    default:
      return SERVER_FAMILY.has(screen.name) ? "hub" : "agents";
  }
}

export const sidebarWidth = (kind: SidebarKind): number => (kind === "tasks" ? TASK_SIDEBAR_WIDTH : SIDEBAR_WIDTH);
