// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { parseSkillEntry, skillBadge, skillsInfoText, stripFrontmatter } from "./model";

beforeEach(() => setLanguagePreference("zh"));

describe("skills", () => {
  it.each([
    ["\uFEFF---\nname: a\n---\n\n# Body\n", "# Body\n"],
    ["---\nname: a\n---\nBody", "Body"],
    ["---\nunclosed\n# Body", "---\nunclosed\n# Body"],
    ["# No front matter", "# No front matter"],
    ["intro\n---\nx\n---\n", "intro\n---\nx\n---\n"],
  ])("%j reads %j", (content, body) => expect(stripFrontmatter(content)).toBe(body));

  it.each([
    [{ scope: "user", origin: "team" }, "团队"],
    [{ scope: "user", origin: "hub" }, "技能库"],
    [{ scope: "user" }, "用户"],
    [{ scope: "system" }, "内置"],
    [{ scope: "project" }, "项目"],
  ] as const)("badge of %j", (skill, badge) => expect(skillBadge(skill)).toBe(badge));

  it("keeps only well-named entries and reads unknown scopes as project", () => {
    expect(parseSkillEntry({ name: "..", scope: "user" })).toBeNull();
    expect(parseSkillEntry({ name: "a/b" })).toBeNull();
    expect(parseSkillEntry({ name: "ok", scope: "weird", origin: "elsewhere" })).toEqual({ name: "ok", scope: "project", path_rel: "", description: "" });
  });

  it("names the scanned folders when the node gave them", () => {
    expect(skillsInfoText([".agents/skills", "~skills"])).toContain("扫描目录：.agents/skills、~skills。");
    expect(skillsInfoText(null)).toContain("SKILL.md 所在目录由节点按自己的运行时决定");
  });
});
