import { afterEach, describe, expect, it } from "vitest";
import type { MessageRow } from "#/hub/messages";
import {
  clockTime,
  initialMessagesState,
  messageRoute,
  messageTime,
  messagesViewState,
  olderRequested,
  readFailed,
  readSucceeded,
  type MessagesState,
} from "./messagesModel";
import { parseRailHidden } from "./railHidden";
import type { ScreenState } from "./screenState";
import { judgeDrag, releaseVelocity, startsAtEdge, swipeCompletes } from "./swipe";
import { agentScopeKey, clearWarmResume, recallScreen, rememberScreen } from "./warmResume";

describe("rail hidden parsing", () => {
  it.each<[string | null, string[]]>([
    [null, []],
    ["", []],
    ["not json", []],
    ['{"tasks":true}', []],
    ['"tasks"', []],
    ['["org","tasks"]', ["tasks", "org"]],
    ['["agents","studio","settings","tasks",3,null]', ["tasks"]],
    ['["messages","messages","server","scheduled"]', ["scheduled", "messages", "server"]],
  ])("%s", (text, want) => expect(parseRailHidden(text)).toEqual(want));
});

describe("edge swipe", () => {
  it("starts only within 20 points of the edge", () => {
    expect(startsAtEdge(20)).toBe(true);
    expect(startsAtEdge(21)).toBe(false);
  });
  it.each<[number, number, string]>([
    [11, 0, "pending"],
    [11, 11, "pending"],
    [12, 0, "swipe"],
    [15, 10, "swipe"],
    [14, 10, "reject"], // ratio 1.4
    [2, 12, "reject"], // vertical first: the content scrolls
    [-12, 0, "reject"],
  ])("drag %i,%i → %s", (dx, dy, want) => expect(judgeDrag(dx, dy)).toBe(want));
  it.each<[number, number, number, boolean]>([
    [134, 0, 400, true], // past a third
    [133, 0, 400, false],
    [24, 0.55, 400, true], // a flick
    [23, 0.6, 400, false], // too short for a flick
    [200, -0.35, 400, false], // pulled back
    [200, -0.34, 400, true],
  ])("release at %i with %f over %i → %s", (dx, v, w, want) => expect(swipeCompletes(dx, v, w)).toBe(want));
  it("measures velocity over the last 100 ms only", () => {
    const samples = [
      { x: 0, t: 0 },
      { x: 100, t: 50 }, // older than 100 ms before the last
      { x: 110, t: 200 },
      { x: 160, t: 300 },
    ];
    expect(releaseVelocity(samples)).toBeCloseTo(0.5);
    expect(releaseVelocity([{ x: 5, t: 1 }])).toBe(0);
  });
});

describe("message centre states", () => {
  const row = (id: string, at: string): MessageRow => ({ id, created_at: at, from_alias: "a", to_alias: "b", type: "task", content: id });
  const read = (s: MessagesState, rows: MessageRow[], now = 1000) => readSucceeded(s, s.limit, { messages: rows }, now);

  it("goes loading → failed, remembering no success", () => {
    const s = initialMessagesState();
    expect(messagesViewState(s)).toEqual({ kind: "loading" });
    expect(messagesViewState(readFailed(s))).toEqual({ kind: "failed", lastSuccessAt: null });
  });
  it("a failure after an empty success names its time", () => {
    expect(messagesViewState(readFailed(read(initialMessagesState(), [], 4242)))).toEqual({ kind: "failed", lastSuccessAt: 4242 });
  });
  it("empty, then a list that a later failure keeps", () => {
    const empty = read(initialMessagesState(), []);
    expect(messagesViewState(empty)).toEqual({ kind: "empty" });
    const list = read(empty, [row("m2", "2026-03-12 01:00:02"), row("m1", "2026-03-12 01:00:01")]);
    const kept = readFailed(list);
    expect(messagesViewState(kept)).toEqual({ kind: "list" });
    expect(kept.messages.map((m) => m.id)).toEqual(["m1", "m2"]);
  });
  it("raises the limit by a page until a read comes back short", () => {
    const full = read(initialMessagesState(), Array.from({ length: 30 }, (_, i) => row(`m${i}`, "2026-03-12 01:00:00")));
    expect(full.exhausted).toBe(false);
    const more = olderRequested(full);
    expect(more.limit).toBe(60);
    const short = read(more, Array.from({ length: 41 }, (_, i) => row(`m${i}`, "2026-03-12 01:00:00")));
    expect(short.exhausted).toBe(true);
    expect(olderRequested(short)).toBe(short);
    expect(olderRequested(initialMessagesState())).toEqual(initialMessagesState());
  });
  it("reads a card's route and time", () => {
    expect(messageRoute({ from_alias: "ann", to_alias: "" })).toBe("ann → ?");
    expect(messageRoute({ from: "bob" })).toBe("bob → ?");
    // TZ is Asia/Shanghai in the test script.
    const now = Date.parse("2026-03-12T09:30:00+08:00");
    expect(messageTime({ created_at: "2026-03-12T01:05:00Z" }, now)).toBe("09:05");
    expect(messageTime({ created_at: "2026-03-10 23:59:00" }, now)).toBe("03-11 07:59");
    expect(messageTime({ created_at: "2025-12-31 12:00:00" }, now)).toBe("2025-12-31 20:00");
    expect(messageTime({ created_at: "soon" }, now)).toBe("");
    expect(clockTime(Date.parse("2026-03-12T07:04:00+08:00"))).toBe("07:04");
  });
});

describe("warm-resume memory", () => {
  afterEach(clearWarmResume);
  it("keys the scope by profile, else user name, then server and network", () => {
    expect(agentScopeKey({ profileId: "p1", username: "ann", serverUrl: "https://h", networkId: "n1" })).toBe("p1|https://h|n1");
    expect(agentScopeKey({ profileId: "", username: "ann", serverUrl: "https://h" })).toBe("ann|https://h|");
  });
  it("remembers agent pane screens only, and forgets on clear", () => {
    const chat: ScreenState = { name: "chat", alias: "bot" };
    rememberScreen("s", chat);
    rememberScreen("s", { name: "tasks" });
    rememberScreen("s", { name: "nodeDetail", alias: "bot" });
    expect(recallScreen("s")).toBe(chat);
    expect(recallScreen("other")).toBeUndefined();
    clearWarmResume();
    expect(recallScreen("s")).toBeUndefined();
  });
});
