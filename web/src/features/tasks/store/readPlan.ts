// Which read a refresh makes, and whether it runs at all.
export const BOARD_REFRESH_MS = 15000;
export const BOARD_MIN_GAP_MS = 7500;
export const BOARD_RESYNC_MS = 600000;

export interface PlanInput {
  capabilities: readonly string[];
  truncated: boolean;
  cursor: string | null;
  lastFullAt: number;
  now: number;
}

export function readPlan(p: PlanInput): "changes" | "full" {
  const canChange = p.capabilities.includes("list_summary") && p.capabilities.includes("changes");
  return canChange && !p.truncated && p.cursor !== null && p.now - p.lastFullAt < BOARD_RESYNC_MS ? "changes" : "full";
}

export interface SkipInput {
  status: "loading" | "ready" | "error" | "unsupported";
  inFlight: number;
  dragging: boolean;
  forced: boolean;
  lastReadAt: number;
  now: number;
}

// "reload" in the error state, "skip" while not ready, writing, dragging or
// too soon, else "read".
export function refreshStep(s: SkipInput): "read" | "skip" | "reload" {
  if (s.status === "error") return "reload";
  if (s.status !== "ready" || s.inFlight > 0 || s.dragging) return "skip";
  if (!s.forced && s.now - s.lastReadAt < BOARD_MIN_GAP_MS) return "skip";
  return "read";
}
