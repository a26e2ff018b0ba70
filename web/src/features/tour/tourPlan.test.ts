// @vitest-environment node
import { describe, expect, it } from "vitest";
import { cardExtra } from "./cardContent";
import { placeCard } from "./cardPlacement";
import { tourKeyAction } from "./keys";
import { offerDesktopTour, TOUR_KEY } from "./offer";
import { RAIL_SERVER_TARGET, TOUR_HELP_TARGET, TOUR_STEPS, type StepKey } from "./steps";
import { currentStepIndex, frameRect, tourPlan, type PlannedStep } from "./tourPlan";
import { MemoryStore } from "#/platform/storage";

// A page on which the targets of these steps are on screen (plus the rail's
// server tab and the help button when asked).
function page(keys: StepKey[], extra: { server?: boolean; help?: boolean } = {}) {
  const on = new Set(keys.map((k) => TOUR_STEPS[k].target));
  if (extra.server) on.add(RAIL_SERVER_TARGET);
  if (extra.help) on.add(TOUR_HELP_TARGET);
  return (selector: string) => on.has(selector);
}
const keysOf = (steps: PlannedStep[]) => steps.map((s) => s.key);

describe("tourPlan", () => {
  const all = (keys: StepKey[]) => keys;
  it.each<[string, string, StepKey[], boolean, StepKey[]]>([
    ["welcome", "welcome", ["local", "team"], false, ["local", "team"]],
    ["sign-in", "login", ["address", "account", "signin", "signup", "join"], false, ["address", "account", "signin"]],
    ["register", "register", ["address", "account", "signup", "join"], false, ["address", "signup", "join"]],
    ["agents without the first-agent guide", "agents", all(["agents", "find", "tabs", "add", "tasks", "settings"]), false, ["agents", "find", "tabs", "add", "tasks"]],
    ["agents with the guide's create control", "agents", all(["agents", "create", "example", "tasks", "settings", "find"]), false, ["agents", "create", "example", "tasks", "settings"]],
    ["agents with only the guide's invite control", "agents", all(["agents", "invite", "tasks"]), false, ["agents", "invite", "tasks"]],
    ["agents: open goes last after four others", "agents", all(["agents", "find", "tabs", "add", "tasks", "open", "settings"]), false, ["agents", "find", "tabs", "add", "open"]],
    ["agents: open last when it is found early", "agents", all(["open", "agents", "settings"]), false, ["agents", "settings", "open"]],
    ["picker with the failure panel", "picker", all(["failure", "repair", "offline", "agents", "host", "runtime"]), false, ["failure", "repair", "offline", "agents"]],
    ["picker without it", "picker", all(["host", "runtime", "refresh", "retry", "offline", "agents", "tasks"]), false, ["host", "runtime", "refresh", "retry", "offline"]],
    ["quick create: six found, five kept", "quickCreate", all(["computer", "connect", "tool", "name", "confirm", "agents"]), false, ["computer", "connect", "tool", "name", "confirm"]],
    ["chat", "chat", all(["model", "write", "send", "tasks", "agents", "settings"]), false, ["model", "write", "send", "tasks", "agents"]],
    ["any other page", "scheduled", all(["agents", "tasks", "settings", "find"]), false, ["agents", "tasks", "settings"]],
    ["a target that scrolled away drops out", "agents", all(["agents", "tasks", "settings"]).filter((k) => k !== "tasks"), false, ["agents", "settings"]],
  ])("%s", (_, name, onScreen, hubAccount, steps) => {
    expect(keysOf(tourPlan({ page: name, isPresent: page(onScreen), hubAccount }))).toEqual(steps);
  });

  it.each<[string, string, StepKey[], { server?: boolean; help?: boolean }, StepKey[]]>([
    ["agents adds providers and tokens after the five", "agents", ["agents", "find", "tabs", "add", "tasks", "settings", "providers", "tokens"], {}, ["agents", "find", "tabs", "add", "tasks", "providers", "tokens"]],
    ["agents: open after the four and the Hub steps", "agents", ["agents", "find", "tabs", "add", "tasks", "open", "providers", "tokens"], {}, ["agents", "find", "tabs", "add", "providers", "tokens", "open"]],
    ["chat adds them when only the rail's server tab is there", "chat", ["model", "write"], { server: true }, ["model", "write", "providers", "tokens"]],
    ["server pages keep their own Hub steps", "hubTokens", ["providers", "tokens", "env", "agents", "tasks"], {}, ["providers", "tokens", "env", "agents", "tasks"]],
    ["server pages: missing sections fall back to the server tab", "server", ["agents"], { server: true }, ["providers", "tokens", "env", "agents"]],
    ["other pages add no Hub steps", "tasks", ["agents", "tasks", "providers"], {}, ["agents", "tasks"]],
  ])("with an account: %s", (_, name, onScreen, extra, steps) => {
    expect(keysOf(tourPlan({ page: name, isPresent: page(onScreen, extra), hubAccount: true }))).toEqual(steps);
  });

  it.each<[string, { server?: boolean; help?: boolean }, string | null]>([
    ["its own section", {}, TOUR_STEPS.providers.target],
    ["the rail's server tab", { server: true }, RAIL_SERVER_TARGET],
    ["the help button", { help: true }, TOUR_HELP_TARGET],
    ["nothing: the step is dropped", {}, null],
  ])("a Hub step lights %s", (label, extra, target) => {
    const own: StepKey[] = label === "its own section" ? ["providers"] : [];
    const steps = tourPlan({ page: "server", isPresent: page(["agents", ...own], extra), hubAccount: true });
    expect(steps.find((s) => s.key === "providers")?.target ?? null).toBe(target);
  });

  it("drops Hub steps before sign-in even when their targets show", () => {
    const steps = tourPlan({ page: "server", isPresent: page(["providers", "tokens", "env", "agents"], { server: true, help: true }), hubAccount: false });
    expect(keysOf(steps)).toEqual(["agents"]);
  });

  it.each<[StepKey | null, StepKey[], number]>([
    ["tasks", ["agents", "tasks", "settings"], 1],
    ["find", ["agents", "tasks"], 0],
    [null, ["agents", "tasks"], 0],
  ])("after a change the step %s is at %i", (previous, keys, index) => {
    expect(currentStepIndex(keys.map((key) => ({ key, target: "" })), previous)).toBe(index);
  });
});

describe("frame", () => {
  it.each<[string, StepKey, { left: number; top: number; width: number; height: number }, { left: number; top: number; width: number; height: number }]>([
    ["grows by 5 on each side", "agents", { left: 100, top: 200, width: 40, height: 40 }, { left: 95, top: 195, width: 50, height: 50 }],
    ["stops at the left edge", "agents", { left: 12, top: 200, width: 40, height: 40 }, { left: 7, top: 195, width: 50, height: 50 }],
    ["at the top-left corner", "agents", { left: 2, top: 3, width: 40, height: 40 }, { left: 0, top: 0, width: 47, height: 48 }],
    ["at the very edge", "agents", { left: 0, top: 0, width: 40, height: 40 }, { left: 0, top: 0, width: 45, height: 45 }],
    ["the model chip shrinks by 2", "model", { left: 100, top: 200, width: 80, height: 24 }, { left: 102, top: 202, width: 76, height: 20 }],
  ])("%s", (_, key, target, frame) => {
    expect(frameRect(target, key)).toEqual(frame);
  });
});

describe("card placement", () => {
  const view = { width: 1200, height: 800 };
  it.each<[string, { left: number; top: number; width: number; height: number }, boolean, object]>([
    ["entry: left of a field with room", { left: 600, top: 300, width: 360, height: 44 }, true, { left: 240, width: 344, top: 300 }],
    ["entry: beside, kept inside the window's foot", { left: 600, top: 700, width: 360, height: 44 }, true, { left: 240, width: 344, top: 584 }],
    ["entry: below a field near the left edge", { left: 200, top: 200, width: 360, height: 44 }, true, { left: 425, width: 350, top: 260 }],
    ["entry: above a field low in the window", { left: 200, top: 600, width: 360, height: 44 }, true, { left: 425, width: 350, bottom: 216 }],
    ["rail tab: lower right", { left: 7, top: 100, width: 50, height: 50 }, false, { left: 792, width: 388, bottom: 20 }],
    ["frame in the lower right with room above: top right", { left: 900, top: 650, width: 200, height: 60 }, false, { left: 792, width: 388, top: 20 }],
    ["tall frame high up on the right: lower left", { left: 700, top: 10, width: 480, height: 700 }, false, { left: 20, width: 388, bottom: 20 }],
    ["lower left no wider than the room beside the frame", { left: 340, top: 10, width: 840, height: 700 }, false, { left: 20, width: 308, bottom: 20 }],
  ])("%s", (_, frame, entry, place) => {
    expect(placeCard(frame, view, entry, 200)).toEqual(place);
  });
});

describe("offerDesktopTour", () => {
  it.each<[string, boolean, string, boolean]>([
    ["a new user on agents", true, "agents", true],
    ["a new user on the picker", true, "picker", true],
    ["a new user elsewhere", true, "chat", false],
    ["a user who is not new", false, "agents", false],
  ])("%s: first offer opens %s", (_, newUser, pageName, opens) => {
    const store = new MemoryStore();
    expect(offerDesktopTour(newUser, pageName, store)).toBe(opens);
    expect(store.getItem(TOUR_KEY)).toBe("seen");
    // Never again, whoever asks.
    expect(offerDesktopTour(true, "agents", store)).toBe(false);
  });

  it.each([
    ["reading", { getItem: () => { throw new Error("denied"); }, setItem: () => {}, removeItem: () => {} }],
    ["writing", { getItem: () => null, setItem: () => { throw new Error("full"); }, removeItem: () => {} }],
  ])("never opens when %s the memory fails", (_, store) => {
    expect(offerDesktopTour(true, "agents", store)).toBe(false);
    expect(offerDesktopTour(true, "agents", store)).toBe(false);
  });

  it("never opens without storage", () => {
    expect(offerDesktopTour(true, "agents", null)).toBe(false);
  });
});

describe("keys", () => {
  const key = (k: string, mods: Partial<KeyboardEvent> = {}) => tourKeyAction({ key: k, repeat: false, altKey: false, metaKey: false, ctrlKey: false, ...mods });
  it.each<[string, string | null]>([
    ["ArrowRight", "next"],
    ["ArrowLeft", "back"],
    ["Escape", "close"],
    ["Enter", null],
    ["a", null],
  ])("%s → %s", (k, action) => {
    expect(key(k)).toBe(action);
  });
  it.each([
    ["held", { repeat: true }],
    ["with Alt", { altKey: true }],
    ["with Control (zoom)", { ctrlKey: true }],
    ["with Command", { metaKey: true }],
  ])("an arrow %s passes", (_, mods) => {
    expect(key("ArrowRight", mods)).toBeNull();
    expect(key("Escape", mods)).toBeNull();
  });
});

describe("card extras", () => {
  const steps = (keys: StepKey[]) => keys.map((key) => ({ key, target: "" }));
  it.each<[string, StepKey[], number, string, boolean, object | null]>([
    ["a Hub step with an account", ["agents", "providers"], 1, "agents", true, { kind: "hub", step: "providers", role: "owner" }],
    ["the first step of a plan with both Hub steps", ["agents", "providers", "tokens"], 0, "agents", true, { kind: "jump" }],
    ["the open step on agents", ["agents", "open"], 1, "agents", true, { kind: "hint", text: "tour.hint.open" }],
    ["any other step on a rail page", ["agents", "tasks"], 1, "scheduled", true, { kind: "hint", text: "tour.hint.replay" }],
    ["an entry page: no replay hint", ["address", "account"], 0, "login", false, null],
  ])("%s", (_, keys, index, pageName, hub, extra) => {
    expect(cardExtra(steps(keys), index, pageName, hub, "owner")).toEqual(extra);
  });
});
