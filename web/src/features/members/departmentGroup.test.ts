// @vitest-environment node
import { describe, expect, it } from "vitest";
import { groupAddCandidates, groupMemberRows, groupNameProblem } from "./departmentGroup";

const people = [
  { user_id: "u-lin", display_name: "林", username: "lin" },
  { user_id: "u-amy", username: "amy" },
  { user_id: "u-bo", display_name: "博", username: "bo" },
  { user_id: "u-cy", username: "cy" },
];

describe("department group", () => {
  it("lists department members before hand-added ones, once each, and lets only hand-added ones go", () => {
    const members = [
      { user_id: "u-amy", source: "manual" },
      { user_id: "u-lin", source: "department" },
      { user_id: "u-ghost", username: "ghost", source: "department" },
      { user_id: "u-lin", source: "manual" },
      { user_id: "u-bo", source: "manual" },
    ];
    expect(groupMemberRows(members, people, true).map((r) => [r.name, r.viaDepartment, r.removable])).toEqual([
      ["林", true, false],
      ["ghost", true, false],
      ["博", false, true],
      ["amy", false, true],
    ]);
    expect(groupMemberRows(members, people, false).some((r) => r.removable)).toBe(false);
  });

  it("offers only people outside the group", () => {
    expect(groupAddCandidates([{ user_id: "u-lin" }, { user_id: "u-bo" }], people).map((p) => p.user_id)).toEqual(["u-amy", "u-cy"]);
  });

  it.each([
    ["", false, null],
    ["  ", true, "empty"],
    ["研发群", true, null],
    ["群".repeat(40), true, null],
    ["群".repeat(41), false, "long"],
    // 40 characters outside the basic plane are 80 code units.
    ["😀".repeat(40), true, null],
  ] as const)("name %j (required %s) → %s", (name, required, problem) => {
    expect(groupNameProblem(name, required)).toBe(problem);
  });
});
