import { describe, expect, it } from "vitest";
import { readTagCatalog, type TagCatalog } from "#/hub/requirements/tagCatalog";
import { projectTree, type ProjectLike } from "./projectRules";
import { matchesProject, matchesTag, NO_PROJECT, projectRows, tagRows, tagUsage, withTaskTags, type SideTask } from "./sideFilter";

const p = (id: string, parentId: string | null = null, extra: Partial<ProjectLike> = {}): ProjectLike => ({
  id,
  name: id,
  color: "#2563eb",
  sort: 0,
  archived: false,
  canEdit: true,
  parentId,
  ...extra,
});
const task = (id: string, extra: Partial<SideTask> = {}): SideTask => ({ id, column: "pool", ...extra });
const substring = (text: string, q: string) => text.includes(q);

const tree = projectTree([p("app"), p("web", "app"), p("ui", "web"), p("ops"), p("loop1", "loop2"), p("loop2", "loop1")]);
const catalog = readTagCatalog({
  tags: ["bug", "ui-bug", "css", "feat", "x", "y"],
  parents: { "ui-bug": "bug", css: "ui-bug", x: "y", y: "x" },
}) as TagCatalog;

describe("the project filter", () => {
  it.each([
    ["", task("t", { projectId: "ops" }), true],
    ["app", task("t", { projectId: "ui" }), true],
    ["web", task("t", { projectId: "app" }), false],
    ["web", task("t", { projectId: null }), false],
    [NO_PROJECT, task("t", { projectId: null }), true],
    [NO_PROJECT, task("t"), true],
    [NO_PROJECT, task("t", { projectId: "ops" }), false],
    ["loop1", task("t", { projectId: "loop2" }), true],
    ["gone", task("t", { projectId: "gone" }), true],
  ])("project %j with task in %j", (filter, t, want) => {
    expect(matchesProject(t, filter, tree)).toBe(want);
  });
});

describe("the tag filter", () => {
  it.each([
    ["", false, [], true],
    ["bug", false, ["bug"], true],
    ["bug", false, ["css"], false],
    ["bug", true, ["css"], true],
    ["ui-bug", true, ["bug"], false],
    ["x", true, ["y"], true],
    ["feat", true, [], false],
  ])("tag %j (descendants %s) on a task with %j", (tag, descendants, tags, want) => {
    expect(matchesTag(task("t", { tags }), tag, descendants, catalog)).toBe(want);
  });
});

describe("project rows", () => {
  const tasks = [
    task("1", { projectId: "ui" }),
    task("2", { projectId: "ui" }),
    task("3", { projectId: "web" }),
    task("4", { projectId: null }),
    task("5", { projectId: "ops", archived: true }),
  ];

  it("count up the tree, fold empty projects and count tasks without project", () => {
    const got = projectRows(tasks, tree, "", substring);
    expect(got.rows.map((r) => [r.id, r.depth, r.count])).toEqual([
      ["app", 0, 3],
      ["web", 1, 3],
      ["ui", 2, 2],
    ]);
    expect(got.empty.map((r) => r.id).sort()).toEqual(["loop1", "loop2", "ops"]);
    expect(got.noProject).toBe(1);
  });

  it("a search gives flat hits, empty ones included", () => {
    const got = projectRows(tasks, tree, "o", (text, q) => text.includes(q));
    expect(got.rows.map((r) => [r.id, r.depth])).toEqual([
      ["ops", 0],
      ["loop1", 0],
      ["loop2", 0],
    ]);
  });

  it("an archived project is not drawn, its tasks still count for its parent, as the filter takes them", () => {
    const withArchived = projectTree([p("app"), p("old", "app", { archived: true })]);
    const got = projectRows([task("1", { projectId: "old" })], withArchived, "", substring);
    expect(got.rows.map((r) => [r.id, r.hasChildren, r.count])).toEqual([["app", false, 1]]);
    expect(matchesProject(task("1", { projectId: "old" }), "app", withArchived)).toBe(true);
  });
});

describe("tag rows", () => {
  const tasks = [task("1", { tags: ["feat", "css"] }), task("2", { tags: ["feat"] }), task("3", { tags: ["bug"], archived: true })];
  const usage = tagUsage(tasks);

  it("order each level by local usage, then name, with the tree's depths", () => {
    expect(tagRows(catalog, usage, new Set(), "", substring).map((r) => [r.name, r.depth, r.count])).toEqual([
      ["feat", 0, 2],
      ["bug", 0, 0],
      ["ui-bug", 1, 0],
      ["css", 2, 1],
      ["x", 0, 0],
      ["y", 1, 0],
    ]);
  });

  it("a collapsed tag hides its subtree", () => {
    const rows = tagRows(catalog, usage, new Set(["bug"]), "", substring);
    expect(rows.map((r) => r.name)).toEqual(["feat", "bug", "x", "y"]);
    expect(rows[1]).toMatchObject({ collapsed: true, hasChildren: true });
  });

  it("tags on held tasks that the catalog does not list yet show as roots", () => {
    const usage2 = tagUsage([task("9", { tags: ["new", "feat"] })]);
    const merged = withTaskTags(catalog, usage2);
    expect(merged.tags).toContain("new");
    expect(tagRows(merged, usage2, new Set(), "", substring).slice(0, 2).map((r) => [r.name, r.depth])).toEqual([
      ["feat", 0],
      ["new", 0],
    ]);
    expect(withTaskTags(catalog, tagUsage([task("8", { tags: ["feat"] })]))).toBe(catalog);
  });

  it("a search gives flat hits", () => {
    expect(tagRows(catalog, usage, new Set(["bug"]), "bug", substring).map((r) => [r.name, r.depth])).toEqual([
      ["bug", 0],
      ["ui-bug", 0],
    ]);
  });
});
