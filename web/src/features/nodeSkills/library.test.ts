import { describe, expect, it } from "vitest";
import { installedOnNode, librarySkills, runtimeHint, searchLibrary } from "./library";
import type { SkillEntry } from "./model";

const hubSkills = [
  { skill_id: "s2", slug: "release-notes", name: "发版说明", version: "1.2.0", description: "Writes the release notes", status: "published" },
  { id: "s1", slug: "code-review", name: "Code review", version: "0.3.0", status: "active" },
  { skill_id: "s3", slug: "draft", name: "Draft", status: "pending" },
  { skill_id: "s4", slug: "", name: "No slug", status: "published" },
  { skill_id: "s5", slug: "old", name: "Old", status: "archived" },
  "junk",
];

describe("skill library", () => {
  it("keeps the published skills with an id and a slug, by name with Han before Latin", () => {
    expect(librarySkills(hubSkills).map((s) => [s.id, s.slug])).toEqual([
      ["s2", "release-notes"],
      ["s1", "code-review"],
    ]);
  });

  it.each([
    ["", ["release-notes", "code-review"]],
    ["REVIEW", ["code-review"]],
    ["发版", ["release-notes"]],
    ["release notes", ["release-notes"]],
    ["nothing", []],
  ])("search %j finds %j", (q, slugs) => expect(searchLibrary(librarySkills(hubSkills), q).map((s) => s.slug)).toEqual(slugs));

  it("counts a skill installed only when the node loads it from the library under its slug", () => {
    const review = librarySkills(hubSkills).find((s) => s.slug === "code-review")!;
    const entry = (over: Partial<SkillEntry>): SkillEntry => ({ name: "code-review", scope: "user", path_rel: "", description: "", ...over });
    expect(installedOnNode(review, [entry({ origin: "hub", name: "Code-Review" })])).toBe(true);
    expect(installedOnNode(review, [entry({})])).toBe(false);
    expect(installedOnNode(review, null)).toBe(false);
  });

  it.each([
    ["installed code-review\n(restart the session)", "installed code-review (restart the session)"],
    [{ hint: "loads at the next session" }, "loads at the next session"],
    ["x".repeat(130), `${"x".repeat(120)}…`],
    [null, ""],
  ])("runtime hint of %j", (result, hint) => expect(runtimeHint(result)).toBe(hint));
});
