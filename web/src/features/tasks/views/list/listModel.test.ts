import { describe, expect, it } from "vitest";
import { defaultFields, layoutWidths, readListFields } from "./listFields";
import { listTime, pageSpan, shortDue } from "./listPaging";

const ids = (fields: Array<{ id: string }>) => fields.map((f) => f.id);

describe("stored list fields", () => {
  it.each([
    ["nothing stored", null],
    ["broken JSON", "{"],
    ["an object instead of a list", '{"id":"title"}'],
    ["a number", "5"],
  ])("%s gives the defaults", (_, raw) => {
    expect(readListFields(raw)).toEqual(defaultFields());
  });

  it("drops unknown and repeated ids and brings missing ones back at their default place", () => {
    const fields = readListFields(JSON.stringify([{ id: "due", visible: true }, { id: "nope" }, { id: "seq", visible: false }, { id: "due", visible: false }, 7]));
    expect(ids(fields)).toEqual(["due", "participants", "project", "status", "created", "updated", "issues", "tags", "seq", "title", "owner", "priority"]);
    expect(fields.find((f) => f.id === "due")!.visible).toBe(true);
    expect(fields.find((f) => f.id === "seq")!.visible).toBe(false);
  });

  it("keeps the title shown and clamps widths", () => {
    const fields = readListFields(JSON.stringify([{ id: "title", visible: false, width: 10 }, { id: "owner", width: 5000 }, { id: "due", width: 10 }, { id: "tags", width: "wide" }]));
    const by = (id: string) => fields.find((f) => f.id === id);
    expect([by("title"), by("owner"), by("due"), by("tags")]).toEqual([
      { id: "title", visible: true, width: 160 },
      { id: "owner", visible: true, width: 1600 },
      { id: "due", visible: true, width: 64 },
      { id: "tags", visible: true },
    ]);
  });
});

describe("list widths", () => {
  const sum = (w: Array<{ width: number }>) => w.reduce((n, x) => n + x.width, 0);
  it("keeps default widths when they fit", () => {
    const w = layoutWidths(defaultFields(), 2000);
    expect(sum(w)).toBe(72 + 220 + 150 + 90 + 110 + 116 + 110 + 150 + 150);
  });

  it("shrinks unset fields in proportion to their room, set widths untouched", () => {
    const fields = defaultFields().map((f) => (f.id === "owner" ? { ...f, width: 300 } : f));
    const full = sum(layoutWidths(fields, 5000));
    const w = layoutWidths(fields, full - 100);
    expect(w.find((f) => f.id === "owner")!.width).toBe(300);
    expect(Math.abs(sum(w) - (full - 100))).toBeLessThanOrEqual(4);
    // title (70 of room) gives up more than priority (26 of room).
    const title = 220 - w.find((f) => f.id === "title")!.width;
    const priority = 90 - w.find((f) => f.id === "priority")!.width;
    expect(title).toBeGreaterThan(priority * 2);
  });

  it("never goes below the compact widths", () => {
    const w = layoutWidths(defaultFields(), 300);
    expect(w.map((f) => f.width)).toEqual([64, 150, 90, 64, 84, 84, 84, 100, 100]);
  });
});

describe("list pages", () => {
  it.each([
    [0, 1, { page: 1, pages: 1, first: 0, last: 0 }],
    [50, 1, { page: 1, pages: 1, first: 1, last: 50 }],
    [51, 2, { page: 2, pages: 2, first: 51, last: 51 }],
    [120, 9, { page: 3, pages: 3, first: 101, last: 120 }],
  ])("%i rows, page %i: %j", (total, page, span) => {
    expect(pageSpan(total, page)).toEqual(span);
  });
});

describe("list times", () => {
  const now = new Date("2026-03-18T02:00:00Z"); // 10:00 in Shanghai
  it.each([
    ["2026-03-18T01:59:30Z", "刚刚", undefined],
    ["2026-03-18T01:15:00Z", "{count} 分钟前", { count: 45 }],
    ["2026-03-17T23:00:00Z", "{count} 小时前", { count: 3 }],
    // 23:30 the evening before is "yesterday", not hours ago.
    ["2026-03-17T15:30:00Z", "昨天 {time}", { time: "23:30" }],
    ["2026-03-10T06:05:00Z", "03-10 14:05", undefined],
    ["2025-12-31T06:05:00Z", "2025-12-31 14:05", undefined],
  ])("%s reads %s", (at, text, params) => {
    expect(listTime(Date.parse(at), now)).toEqual(params ? { text, params } : { text });
  });
});

describe("list due cells", () => {
  const now = new Date("2026-03-18T02:00:00Z");
  const md = (m: number, d: number) => `${m}/${d}`;
  it.each([
    ["2026-03-23", "3/23"],
    ["2027-01-02", "2027-01-02"],
    // 16:30Z on the last day of the year is already 1 January in Shanghai.
    ["2026-12-31T16:30:00Z", "2027-01-01 00:30"],
    ["2026-03-20T06:00:00Z", "03-20 14:00"],
    ["", ""],
  ])("%s reads %s", (due, want) => {
    expect(shortDue(due, now, md)).toBe(want);
  });
});
