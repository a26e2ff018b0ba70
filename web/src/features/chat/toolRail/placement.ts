// Where a rail panel goes: docked beside the conversation when the pane
// leaves the conversation its minimum, else over the conversation's right
// edge so the rail stays reachable.
import { chatInfoDrawerWidth, CHAT_TOOL_RAIL_WIDTH, dockedPanelWidth, PANEL_MIN_WIDTH, type RailTool } from "../interactions/rail";

export type RailPlacement = { kind: "docked"; width: number } | { kind: "overlay"; width: number };

const PREFERRED: Record<RailTool, number> = { info: 360, rules: 440, skills: 420, files: 440, tasks: 380, schedules: 380, logs: 480 };

export const preferredPanelWidth = (tool: RailTool): number => PREFERRED[tool];

// An unmeasured pane does not dock: the first measurement comes before the first paint.
export function railPanelPlacement(tool: RailTool, pane: number | undefined, innerWidth: number): RailPlacement {
  const docked = pane === undefined ? null : dockedPanelWidth(PREFERRED[tool], pane);
  if (docked !== null) return { kind: "docked", width: docked };
  if (tool === "info") return { kind: "overlay", width: Math.min(chatInfoDrawerWidth(innerWidth), Math.max(1, (pane ?? innerWidth) - CHAT_TOOL_RAIL_WIDTH)) };
  const room = (pane ?? innerWidth) - CHAT_TOOL_RAIL_WIDTH;
  return { kind: "overlay", width: Math.max(1, Math.min(PREFERRED[tool], Math.max(PANEL_MIN_WIDTH, room - 24), room)) };
}

// Clicking the open tool closes it; any other opens in its place.
export const toggleRailTool = (open: RailTool | null, clicked: RailTool): RailTool | null => (open === clicked ? null : clicked);

export type RailToolState = "ready" | "needsNode";

// The info panel and the task board need only the agent's alias; the node's
// own sections need the node (or a session that names one).
export function railToolState(tool: RailTool, facts: { nodeId: string | null; hasSession: boolean }): RailToolState {
  if (tool === "info" || tool === "tasks") return "ready";
  return facts.nodeId || facts.hasSession ? "ready" : "needsNode";
}
