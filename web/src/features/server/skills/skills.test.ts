// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { pendingCountOf, skillDraftProblems, skillRows, suggestSkillSlug, visibleSkills } from "./skillRules";

beforeEach(() => setLanguagePreference("zh"));

describe("skill identifiers and drafts", () => {
  it.each([
    ["My Skill!", "my-skill"],
    ["代码评审", ""],
    ["-a", "a"],
    ["a--", "a"],
    ["a".repeat(70), "a".repeat(64)],
    ["Code.Review_v2", "code.review_v2"],
  ])("the name %j suggests %j", (name, slug) => expect(suggestSkillSlug(name)).toBe(slug));

  const draft = { name: "代码评审清单", slug: "code-review", version: "1.0.0", content: "# 评审" };
  it.each([
    ["a complete draft", {}, []],
    ["a slug starting with a hyphen", { slug: "-a" }, ["英文标识仅支持小写字母"]],
    ["an empty slug", { slug: "" }, ["请填写英文标识"]],
    ["262144 bytes of é", { content: "é".repeat(131072) }, []],
    ["262145 bytes", { content: "é".repeat(131072) + "a" }, ["技能内容不能超过 256 KB"]],
    ["no version", { version: " " }, ["请填写版本号"]],
  ])("%s", (_, over, problems) => {
    const found = skillDraftProblems({ ...draft, ...over });
    expect(found).toHaveLength(problems.length);
    problems.forEach((p, i) => expect(found[i].startsWith(p)).toBe(true));
  });
});

describe("skill rows", () => {
  const rows = skillRows([
    { skill_id: "1", slug: "review", name: "代码评审", status: "published", auto_sync_network: 1, source_alias: "架构师" },
    { skill_id: "2", slug: "deploy", name: "部署", status: "pending" },
    { skill_id: "3", slug: "odd", status: "weird" },
    { slug: "no-id" },
  ]);
  it("reads statuses, sync and names, and drops rows without an id", () => {
    expect(rows.map((r) => [r.id, r.name, r.status, r.synced])).toEqual([
      ["1", "代码评审", "published", true],
      ["2", "部署", "pending", false],
      ["3", "odd", "unknown", false],
    ]);
  });
  it.each([
    ["all", "", ["1", "2", "3"]],
    ["published", "", ["1"]],
    ["pending", "", ["2"]],
    ["all", "架构", ["1"]],
    ["all", "DEPLOY", ["2"]],
  ] as const)("tab %s with search %j shows %j", (tab, q, ids) => {
    expect(visibleSkills(rows, tab, q).map((r) => r.id)).toEqual(ids);
  });
  it("counts pending rows unless the Hub says how many", () => {
    expect(pendingCountOf(rows, undefined)).toBe(1);
    expect(pendingCountOf(rows, 4)).toBe(4);
  });
});
