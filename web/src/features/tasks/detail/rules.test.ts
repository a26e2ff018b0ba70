import { describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { blurNeedsSave, commitDue, detailAsPage, drawerWidth, fieldPatch, padTimeField, readDrawerWidth, timeFieldAccepts, timeFieldValid, type FieldEdit } from "./rules";

const task: Task = {
  id: "r1",
  name: "写周报",
  priority: "normal",
  assignee: "",
  due: "2026-03-10",
  column: "pool",
  createdAt: "2026-03-01T00:00:00Z",
  description: "第一行\n第二行",
  start: "",
  owner: { kind: "user", id: "u1" },
  participants: [{ kind: "user", id: "u2" }],
  agentOwner: null,
  tags: ["周报", "运营"],
  projectId: null,
  parentId: null,
};
// A Hub that keeps none of the optional fields.
const bare: Task = { id: "r2", name: "旧", priority: "normal", assignee: "", due: "", column: "pool", createdAt: "" };

describe("drawer or page", () => {
  it.each([
    ["a pointer device with a narrow board", { phone: false, finePointer: true, boardWidth: 500 }, false],
    ["a touch screen with a wide board", { phone: false, finePointer: false, boardWidth: 860 }, false],
    ["a touch screen with a narrower board", { phone: false, finePointer: false, boardWidth: 859 }, true],
    ["the phone layout, whatever the pointer", { phone: true, finePointer: true, boardWidth: 1200 }, true],
  ])("%s", (_, o, page) => expect(detailAsPage(o)).toBe(page));
});

describe("drawer width", () => {
  it.each([
    [null, 560],
    ["100", 560],
    ["5000", 560],
    ["abc", 560],
    ["700.5", 560],
    ["420", 420],
    [" 700 ", 700],
    ["4000", 4000],
  ])("stored %j → %i", (stored, want) => expect(readDrawerWidth(stored)).toBe(want));

  it.each([
    [700, 1200, 700],
    [1100, 1200, 1020],
    [700, 400, 420],
  ])("%i on a board of %i is drawn %i wide", (stored, board, want) => expect(drawerWidth(stored, board)).toBe(want));
});

describe("blur saves", () => {
  it.each([
    ["unchanged title", "name", "写周报", null, false],
    ["title only padded", "name", "  写周报 ", null, false],
    ["new title", "name", "写月报", null, true],
    ["same new title again", "name", "写月报", { taskId: "r1", field: "name", value: "写月报" }, false],
    ["same value sent for another task", "name", "写月报", { taskId: "r9", field: "name", value: "写月报" }, true],
    ["description with CRLF only", "description", "第一行\r\n第二行", null, false],
    ["description changed", "description", "第一行", { taskId: "r1", field: "name", value: "第一行" }, true],
  ] as const)("%s", (_l, field, value, last, want) => expect(blurNeedsSave(task, field, value, last)).toBe(want));
});

describe("field edits", () => {
  it.each<[string, Task, FieldEdit, unknown]>([
    ["a blank title sends nothing", task, { field: "name", value: "  " }, null],
    ["a title is trimmed", task, { field: "name", value: " 写月报 " }, { name: "写月报" }],
    ["same priority", task, { field: "priority", value: "normal" }, null],
    ["a due cleared", task, { field: "due", value: "" }, { due: "" }],
    ["owner cleared", task, { field: "owner", value: null }, { owner: null }],
    ["same owner, other object", task, { field: "owner", value: { kind: "user", id: "u1" } }, null],
    ["agent set, extra keys dropped", task, { field: "agent_owner", value: { kind: "node", id: "n1", name: "x" } as never }, { agent_owner: { kind: "node", id: "n1" } }],
    ["participants reordered", { ...task, participants: [{ kind: "user", id: "a" }, { kind: "user", id: "b" }] }, { field: "participants", value: [{ kind: "user", id: "b" }, { kind: "user", id: "a" }] }, { participants: [{ kind: "user", id: "b" }, { kind: "user", id: "a" }] }],
    ["same participants", task, { field: "participants", value: [{ kind: "user", id: "u2" }] }, null],
    ["tags reordered", task, { field: "tags", value: ["运营", "周报"] }, { tags: ["运营", "周报"] }],
    ["project empty text is none", task, { field: "project_id", value: "" }, null],
    ["project set", task, { field: "project_id", value: "p1" }, { project_id: "p1" }],
    ["a Hub without owners", bare, { field: "owner", value: { kind: "user", id: "u1" } }, null],
    ["a Hub without tags", bare, { field: "tags", value: ["x"] }, null],
    ["a Hub without descriptions", bare, { field: "description", value: "x" }, null],
  ])("%s", (_l, t, edit, want) => expect(fieldPatch(t, edit)).toEqual(want));
});

describe("due picker time fields", () => {
  it.each([
    ["", true],
    ["7", true],
    ["24", true],
    ["123", false],
    ["1a", false],
  ])("typing %j is %s", (text, want) => expect(timeFieldAccepts(text)).toBe(want));
  it.each([
    ["h", "24", false],
    ["h", "23", true],
    ["m", "59", true],
    ["s", "60", false],
    ["m", "", false],
  ] as const)("%s %j valid: %s", (kind, text, want) => expect(timeFieldValid(kind, text)).toBe(want));
  it("pads a single digit when the field is left", () => {
    expect([padTimeField("7"), padTimeField("07"), padTimeField("")]).toEqual(["07", "07", ""]);
  });
  it("commits the date alone when all-day, else local time in UTC form", () => {
    expect(commitDue({ y: 2026, m: 3, d: 9 }, null)).toBe("2026-03-09");
    // The suite runs in Asia/Shanghai, eight hours ahead; local midnight falls on the day before in UTC.
    expect(commitDue({ y: 2026, m: 3, d: 9 }, { h: "18", m: "00", s: "00" })).toBe("2026-03-09T10:00:00Z");
    expect(commitDue({ y: 2026, m: 3, d: 1 }, { h: "07", m: "30", s: "05" })).toBe("2026-02-28T23:30:05Z");
    expect(commitDue({ y: 2026, m: 3, d: 9 }, { h: "24", m: "00", s: "00" })).toBeNull();
  });
});
