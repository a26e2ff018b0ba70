// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { ALL_GROUPS_FILTER, expandGroupToKeys, extractSecretGroups, groupSecretRows, UNGROUPED_FILTER } from "./groupRows";

beforeEach(() => setLanguagePreference("zh"));

// "  ci " and "ci" are one group; blank and null are ungrouped.
const rows = [
  { key: "NPM_TOKEN", group_name: "  ci " },
  { key: "GH_TOKEN", group_name: "ci" },
  { key: "OPENAI_KEY", group_name: "模型" },
  { key: "Z_LOOSE", group_name: null },
  { key: "A_LOOSE", group_name: "   " },
  { key: "B_LOOSE" },
  { key: "AWS_ID", group_name: "aws" },
];

describe("vault rows by group", () => {
  it("lists each trimmed name once, in the reader's order", () => {
    expect(extractSecretGroups(rows)).toEqual(["aws", "ci", "模型"]);
  });

  it("puts the ungrouped last, keys sorted within each group", () => {
    const shown = groupSecretRows(rows).map((g) => [g.name, g.label, g.rows.map((r) => r.key)]);
    expect(shown).toEqual([
      ["aws", "aws", ["AWS_ID"]],
      ["ci", "ci", ["GH_TOKEN", "NPM_TOKEN"]],
      ["模型", "模型", ["OPENAI_KEY"]],
      [null, "未分组", ["A_LOOSE", "B_LOOSE", "Z_LOOSE"]],
    ]);
  });

  it.each([
    ["all", ALL_GROUPS_FILTER, ["aws", "ci", "模型", null]],
    ["one group", "ci", ["ci"]],
    ["the ungrouped", UNGROUPED_FILTER, [null]],
    ["a group that is gone", "old", ["aws", "ci", "模型", null]],
  ])("filters to %s", (_label, filter, names) => {
    expect(groupSecretRows(rows, filter).map((g) => g.name)).toEqual(names);
  });

  it("has no ungrouped section when every key has a group", () => {
    expect(groupSecretRows([{ key: "A", group_name: "x" }]).map((g) => g.name)).toEqual(["x"]);
  });

  it.each([
    ["a group", "ci", ["GH_TOKEN", "NPM_TOKEN"]],
    ["the ungrouped", UNGROUPED_FILTER, ["A_LOOSE", "B_LOOSE", "Z_LOOSE"]],
    ["all", ALL_GROUPS_FILTER, ["AWS_ID", "A_LOOSE", "B_LOOSE", "GH_TOKEN", "NPM_TOKEN", "OPENAI_KEY", "Z_LOOSE"]],
    ["an unknown group", "old", []],
  ])("expands %s to its keys", (_label, filter, keys) => {
    expect(expandGroupToKeys(rows, filter)).toEqual(keys);
  });
});
