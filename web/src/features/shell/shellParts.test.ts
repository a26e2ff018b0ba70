import { describe, expect, it } from "vitest";
import { indicatorKind } from "./indicator";
import { CHAT_PIN_KEY, dedupePins, parsePins, pinCarryOffer, withPinned } from "./pins";
import type { ScreenState } from "./screenState";
import { sidebarFor } from "./sidebar";

describe("sidebarFor", () => {
  const managed = (alias: string) => alias === "daemon-1";
  it.each<[ScreenState, string | null]>([
    [{ name: "agents" }, "agents"],
    [{ name: "chat", alias: "bot" }, "agents"],
    [{ name: "chat", alias: "daemon-1", daemonMgmt: true }, null],
    [{ name: "nodeInfo", alias: "daemon-1" }, null],
    [{ name: "nodeDetail", alias: "bot" }, "agents"],
    [{ name: "messages" }, "agents"],
    [{ name: "tasks" }, "tasks"],
    [{ name: "taskDetail", taskId: "t" }, "tasks"],
    [{ name: "logs" }, "hub"],
    [{ name: "picker" }, "hub"],
    [{ name: "hubUsage" }, "hub"],
    [{ name: "studio" }, null],
    [{ name: "org" }, null],
    [{ name: "scheduled" }, null],
  ])("%o → %s", (screen, want) => expect(sidebarFor(screen, managed)).toBe(want));
});

describe("indicatorKind", () => {
  it.each<[Parameters<typeof indicatorKind>[0], string | null]>([
    [{ offline: false, reconnecting: false, level: "online" }, null],
    [{ offline: true, reconnecting: false, level: "offline" }, "offline"],
    [{ offline: false, reconnecting: true, level: "online" }, "reconnecting"],
    [{ offline: false, reconnecting: true, level: "slow" }, "reconnecting"],
    [{ offline: false, reconnecting: false, level: "slow" }, "slow"],
  ])("%o → %s", (state, want) => expect(indicatorKind(state)).toBe(want));
});

describe("pins", () => {
  it("dedupes newest first and drops what is not an alias", () => {
    expect(dedupePins(["b", "a", "b", "", 3, null, "c", "a"])).toEqual(["b", "a", "c"]);
    expect(withPinned(["a", "b"], "b")).toEqual(["b", "a"]);
    expect(parsePins('{"a":1}')).toEqual([]);
    expect(parsePins("[")).toEqual([]);
  });

  const key = (profile: string) => `${CHAT_PIN_KEY}:${profile}`;
  it.each<[string, string | undefined, Array<[string, string | null]>, string | null, ReturnType<typeof pinCarryOffer>]>([
    ["another profile's list is offered", "p1", [[key("p2"), '["x","y"]']], null, { fromProfile: "p2", pins: ["x", "y"] }],
    ["the bare key's list names no profile", "p1", [[CHAT_PIN_KEY, '["x"]']], null, { fromProfile: null, pins: ["x"] }],
    ["own pins: no offer", "p1", [[key("p1"), '["a"]'], [key("p2"), '["x"]']], null, null],
    ["own list empty still offers", "p1", [[key("p1"), "[]"], [key("p2"), '["x"]']], null, { fromProfile: "p2", pins: ["x"] }],
    ["this pair dismissed", "p1", [[key("p2"), '["x"]']], "p1|p2", null],
    ["another pair dismissed", "p1", [[key("p2"), '["x"]']], "p1|p3", { fromProfile: "p2", pins: ["x"] }],
    ["the reverse pair is another pair", "p1", [[key("p2"), '["x"]']], "p2|p1", { fromProfile: "p2", pins: ["x"] }],
    ["dismissed bare key", "p1", [[CHAT_PIN_KEY, '["x"]']], "p1|", null],
    ["dismissed pair skips to the next list", "p1", [[key("p2"), '["x"]'], [key("p3"), '["z"]']], "p1|p2", { fromProfile: "p3", pins: ["z"] }],
    ["empty and broken lists are skipped", "p1", [[key("p2"), "[]"], [key("p3"), "nope"]], null, null],
    ["no current profile", undefined, [[key("p2"), '["x"]']], null, null],
    ["unrelated keys", "p1", [["ravo_chat_pin_v2:p2", '["x"]']], null, null],
  ])("%s", (_, current, entries, dismissed, want) => expect(pinCarryOffer(current, entries, dismissed)).toEqual(want));
});
