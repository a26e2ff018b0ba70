// @vitest-environment node
import { describe, expect, it } from "vitest";
import { commitMatches, itemColumnOf, mergeFeedEvents, readFeedEvents, readFeedSnapshot, readStudioPages, revisionAt, stageStatusOf, usableLiveUrl, validScreenName, type StudioFeedEvent } from "./studioAdapter";
import { permissionOutcome } from "./studioPermission";
import { acceptScreenReply, screenPageUrl } from "./studioPreview";

describe("screens of the production feed", () => {
  it.each([
    ["a.html", true],
    ["Board_v2.final-1.html", true],
    ["../a.html", false],
    ["a..b.html", false],
    ["a%2e.html", false],
    ["a/b.html", false],
    ["a\\b.html", false],
    ["a.htm", false],
    [`${"a".repeat(118)}.html`, true],
    [`${"a".repeat(119)}.html`, false],
  ])("screen name %j is accepted: %s", (name, ok) => expect(validScreenName(name)).toBe(ok));

  it.each([
    ["abc1234", "abc1234def0", true],
    ["ABC1234DEF0", "abc1234", true],
    ["abc123", "abc123", false],
    ["abc1234", "abd1234", false],
    [null, "abc1234", false],
    ["zzzzzzz", "zzzzzzz", false],
  ])("commit header %j against %j matches: %s", (header, expected, ok) => expect(commitMatches(header, expected)).toBe(ok));

  it.each([
    ["https://hub.example:8443/live/a.html", "https://hub.example:8443/live/a.html"],
    ["/live/a.html", "https://hub.example:8443/live/a.html"],
    ["https://other.example/live/a.html", null],
    ["https://u:p@hub.example:8443/a.html", null],
    ["javascript:alert(1)", null],
    ["", null],
  ])("live URL %j is used as %j", (live, expected) => expect(usableLiveUrl(live, "https://hub.example:8443")).toBe(expected));

  it("reads pages from a list, `pages` or versioned `screens` inside `data`, dropping bad names and duplicates", () => {
    expect(readStudioPages([{ id: "board.html" }, { file: "../x.html" }, { screen: "board.html" }]).map((p) => [p.id, p.name])).toEqual([["board.html", "board"]]);
    expect(readStudioPages({ pages: [{ path: "screens/line_status.html", title: "产线" }] }).map((p) => [p.id, p.name])).toEqual([["screens/line_status.html", "产线"]]);
    const [screen] = readStudioPages({ data: { screens: [{ id: "wall-a.html", revisions: [{ commit: "ABCDEF1", ts: "2026-01-01 09:00" }, { commit: "bad" }] }] } });
    expect(screen).toMatchObject({ id: "wall-a.html", name: "wall a", versioned: true, revisions: [{ commit: "abcdef1", at: Date.UTC(2026, 0, 1, 1) }] });
  });

  it("shows a versioned screen at the latest revision not after the feed's display time", () => {
    const [screen] = readStudioPages({
      screens: [
        {
          id: "wall.html",
          revisions: [
            { commit: "aaaaaaa", ts: "2026-01-01 09:00" },
            { commit: "bbbbbbb", ts: "2026-01-01 10:00" },
            { commit: "ccccccc", ts: "2026-01-01 11:00" },
          ],
        },
      ],
    });
    expect(revisionAt(screen, Date.UTC(2026, 0, 1, 2, 30))?.commit).toBe("bbbbbbb");
    expect(revisionAt(screen, Date.UTC(2026, 0, 1, 0, 59))).toBeNull();
  });
});

describe("events and snapshot", () => {
  const ev = (id: string, text = id): StudioFeedEvent => ({ id, kind: "handoff", from: "a", to: "b", text, at: null });

  it("ignores ping and heartbeat events and rows without an id", () => {
    expect(readFeedEvents({ events: [{ id: "1", type: "handoff" }, { id: "2", type: "PING" }, { type: "handoff" }, { id: "3", event: "heartbeat" }] }).map((e) => e.id)).toEqual(["1"]);
  });

  it("merges by id with the later copy winning and keeps the last 500", () => {
    const merged = mergeFeedEvents([ev("1"), ev("2")], [ev("1", "again"), ev("3")]);
    expect(merged.map((e) => `${e.id}:${e.text}`)).toEqual(["2:2", "1:again", "3:3"]);
    const many = mergeFeedEvents([], Array.from({ length: 600 }, (_, i) => ev(String(i))));
    expect(many).toHaveLength(500);
    expect(many[0].id).toBe("100");
  });

  it.each([
    ["Done", "done"],
    ["passed", "done"],
    ["sprint", "active"],
    ["running", "active"],
    ["blocked", "pending"],
  ])("stage status %j reads %s", (text, status) => expect(stageStatusOf(text)).toBe(status));

  it.each([
    ["accepted", "done"],
    ["release", "done"],
    ["queue", "todo"],
    ["plan", "todo"],
    ["review", "doing"],
  ])("item column %j reads %s", (text, column) => expect(itemColumnOf(text)).toBe(column));

  it("gives items their default progress, clamps given ones and knows a full team feed", () => {
    const snap = readFeedSnapshot({ hub_ok: true, nodes: [], groups: [{ id: "g", members: ["n1"] }], events: [], tests: { passed: 0 }, items: [{ id: "1", status: "doing" }, { id: "2", status: "todo" }, { id: "3", status: "done", progress: 140 }] });
    expect(snap.items.map((i) => i.progressPct)).toEqual([60, 10, 100]);
    expect(snap.fullFeed).toBe(true);
    expect(snap.testsPassed).toBeNull();
    expect(readFeedSnapshot({ hub_ok: true, nodes: [] }).fullFeed).toBe(false);
  });

  // Passing tests only when confirmed; else the test files of the breakdown;
  // else nothing.
  it.each([
    [{ tests: { passed: 18 }, file_breakdown: { tests: 4 } }, 18, 4],
    [{ tests_passed: "0", file_breakdown: { tests: 4 } }, null, 4],
    [{ data: { breakdown: { tests: "3" } } }, null, 3],
    [{ totals: { file_breakdown: { tests: 0 } } }, null, null],
    [{}, null, null],
  ])("test figures of %j", (body, passed, files) => {
    const snap = readFeedSnapshot(body);
    expect([snap.testsPassed, snap.testFiles]).toEqual([passed, files]);
  });
});

describe("dispatch permission", () => {
  it.each([
    [200, { reason: "allowed" }, "studio.permReason.allowed", true],
    [200, { reason: "self_dispatch" }, "studio.permReason.self_dispatch", true],
    [200, { reason: "sender_readonly", status: "restricted" }, "studio.permReason.sender_readonly", false],
    [200, { reason: "target_offline" }, "studio.permReason.target_offline", false],
    [200, { reason: "quota_cap", status: "restricted" }, "studio.v4.permRestricted", false],
    [200, { reason: "quota_cap", status: "allowed" }, "studio.permReason.allowed", true],
    [200, { reason: "quota_cap" }, "studio.v4.permUnchecked", false],
  ])("HTTP %s %j reads %s", (status, body, textKey, allowed) => expect(permissionOutcome(status, body)).toEqual({ kind: "checked", textKey, allowed }));

  it.each([
    [404, "unsupported"],
    [405, "unsupported"],
    [501, "unsupported"],
    [403, "inaccessible"],
    [500, "failed"],
  ])("HTTP %s is %s", (status, kind) => expect(permissionOutcome(status, { reason: "allowed" }).kind).toBe(kind));
});

describe("screen preview replies", () => {
  it.each([
    [200, "text/html; charset=utf-8", "abcdef1", "abcdef1234", true],
    [200, "text/html", "ABCDEF1234", "abcdef1", true],
    [200, "text/html", null, "abcdef1", false],
    [200, "text/html", "zz", "abcdef1", false],
    [200, "text/html", "1234567", "abcdef1", false],
    [200, "application/json", "abcdef1", "abcdef1", false],
    [302, "text/html", "abcdef1", "abcdef1", false],
  ])("HTTP %s %j with X-Page-Commit %j for %j is shown: %s", (status, type, header, expected, ok) => expect(acceptScreenReply(status, type, header, expected)).toBe(ok));

  it("takes a live address on the Hub's origin and the screen endpoint otherwise", () => {
    const [page] = readStudioPages([{ id: "wall.html", live_url: "https://cdn.example/wall.html" }]);
    expect(screenPageUrl({ serverUrl: "https://hub.example/" }, page, "abcdef1")).toBe("https://hub.example/api/screen/page?id=wall.html&path=wall.html&commit=abcdef1");
    const [own] = readStudioPages([{ id: "wall.html", live_url: "/live/wall.html" }]);
    expect(screenPageUrl({ serverUrl: "https://hub.example" }, own, "abcdef1")).toBe("https://hub.example/live/wall.html");
  });
});
