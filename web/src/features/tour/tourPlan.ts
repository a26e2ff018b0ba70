// Which steps the tour shows on a page, in which order, and what each one
// lights up. Pure: the page's presence test is passed in.
import { HUB_STEPS, RAIL_SERVER_TARGET, TOUR_HELP_TARGET, TOUR_STEPS, type StepKey } from "./steps";

export const ENTRY_PAGES: ReadonlySet<string> = new Set(["welcome", "login", "register"]);
const SERVER_PAGES: ReadonlySet<string> = new Set(["server", "hubTokens", "hubEnv", "hubProviders", "hubSkills", "hubUsage"]);
export const MAX_STEPS = 5;

// True when the element a selector names is on screen.
export type IsPresent = (selector: string) => boolean;

export interface PlannedStep {
  key: StepKey;
  // What is lit: the step's own target or, for a Hub step, a fallback.
  target: string;
}

const present = (key: StepKey, isPresent: IsPresent) => isPresent(TOUR_STEPS[key].target);

// The page's steps before filtering.
export function pagePlan(page: string, isPresent: IsPresent): StepKey[] {
  if (page === "welcome") return ["local", "team"];
  if (page === "login") return ["address", "account", "signin"];
  if (page === "register") return ["address", "signup", "join"];
  if (SERVER_PAGES.has(page)) return ["providers", "tokens", "env", "agents", "tasks"];
  if (page === "chat") return ["model", "write", "file", "send", "tasks", "agents", "settings"];
  if (page === "quickCreate") return ["computer", "connect", "tool", "name", "confirm", "agents", "tasks"];
  if (page === "picker") {
    if (present("failure", isPresent)) return ["failure", "repair", "offline", "agents"];
    return ["host", "runtime", "refresh", "retry", "offline", "agents", "tasks", "settings"];
  }
  if (page === "agents") {
    if (present("create", isPresent) || present("invite", isPresent)) return ["agents", "create", "invite", "example", "tasks", "settings"];
    return ["agents", "find", "tabs", "add", "tasks", "open", "settings"];
  }
  return ["agents", "tasks", "settings"];
}

function resolve(key: StepKey, isPresent: IsPresent, hubAccount: boolean): PlannedStep | null {
  if (HUB_STEPS.has(key)) {
    // Before sign-in there is no Hub whose sections a Hub step could name.
    if (!hubAccount) return null;
    for (const target of [TOUR_STEPS[key].target, RAIL_SERVER_TARGET, TOUR_HELP_TARGET]) if (isPresent(target)) return { key, target };
    return null;
  }
  return present(key, isPresent) ? { key, target: TOUR_STEPS[key].target } : null;
}

export interface TourPlanInput {
  page: string;
  isPresent: IsPresent;
  hubAccount: boolean;
}

export function tourPlan({ page, isPresent, hubAccount }: TourPlanInput): PlannedStep[] {
  const found = pagePlan(page, isPresent)
    .map((key) => resolve(key, isPresent, hubAccount))
    .filter((s): s is PlannedStep => s !== null);
  const open = page === "agents" ? found.find((s) => s.key === "open") : undefined;
  // "open" sends the user into a chat, so it closes the tour whatever else fits.
  const steps = open ? found.filter((s) => s !== open).slice(0, MAX_STEPS - 1) : found.slice(0, MAX_STEPS);
  if (page === "agents" || page === "chat") {
    for (const key of ["providers", "tokens"] as const) {
      if (steps.some((s) => s.key === key)) continue;
      const extra = resolve(key, isPresent, hubAccount);
      if (extra) steps.push(extra);
    }
  }
  if (open) steps.push(open);
  return steps;
}

// The step shown after the list changed: the same one while it is still
// there, else the first.
export function currentStepIndex(steps: readonly PlannedStep[], previous: StepKey | null): number {
  const at = previous === null ? -1 : steps.findIndex((s) => s.key === previous);
  return at < 0 ? 0 : at;
}

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const FRAME_PAD = 5;
export const MODEL_FRAME_INSET = 2;

// The lit frame: the target grown on every side, but never past the
// window's top or left edge; the model chip sits in a tight row, so its frame
// shrinks instead.
export function frameRect(target: Rect, key: StepKey): Rect {
  if (key === "model") {
    return {
      left: target.left + MODEL_FRAME_INSET,
      top: target.top + MODEL_FRAME_INSET,
      width: Math.max(0, target.width - 2 * MODEL_FRAME_INSET),
      height: Math.max(0, target.height - 2 * MODEL_FRAME_INSET),
    };
  }
  const left = Math.max(0, target.left - FRAME_PAD);
  const top = Math.max(0, target.top - FRAME_PAD);
  return { left, top, width: target.left + target.width + FRAME_PAD - left, height: target.top + target.height + FRAME_PAD - top };
}
