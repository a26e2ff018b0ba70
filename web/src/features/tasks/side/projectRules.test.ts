import { describe, expect, it } from "vitest";
import {
  activeProjects,
  draftProject,
  checkProjectName,
  nextProjectColor,
  normaliseGoal,
  parentOptions,
  pickableProjects,
  projectColor,
  projectDepth,
  projectDescendants,
  projectTree,
  type ProjectLike,
} from "./projectRules";

const p = (id: string, extra: Partial<ProjectLike> = {}): ProjectLike => ({
  id,
  name: id,
  color: "#2563eb",
  sort: 0,
  archived: false,
  canEdit: true,
  ...extra,
});

describe("project names", () => {
  const held = [p("a"), p("old", { name: "旧 项目", archived: true }), p("x", { name: "项目  一" })];
  it.each([
    [" a ", undefined, "projects.nameTaken"],
    ["a", "a", null],
    ["项目 \t\n一", undefined, "projects.nameTaken"],
    ["A", undefined, null],
    ["旧 项目", undefined, null],
    ["   ", undefined, "projects.nameRequired"],
    ["项".repeat(40), undefined, null],
    ["项".repeat(39) + "😀", undefined, null],
    ["项".repeat(40) + "😀", undefined, "projects.nameTooLong"],
  ])("%j (renaming %s) → %s", (raw, self, error) => {
    const got = checkProjectName(raw, held, self);
    expect(got.ok ? null : got.error).toBe(error);
  });

  it("sends the collapsed name", () => {
    expect(checkProjectName("  新\u3000 项目 ", held)).toEqual({ ok: true, name: "新 项目" });
  });
});

describe("project colours and goals", () => {
  it.each([
    ["#2563eb", "#16a34a"],
    ["#4B5563", "#2563eb"],
    ["#123456", "#2563eb"],
  ])("after %s comes %s", (c, next) => {
    expect(nextProjectColor(c)).toBe(next);
  });

  it.each([
    ["#A1b2C3", "#A1b2C3"],
    ["red", "#4b5563"],
    ["#1234567", "#4b5563"],
    ["url(x)", "#4b5563"],
  ])("style colour of %j is %s", (raw, want) => {
    expect(projectColor(raw)).toBe(want);
  });

  it("a goal loses its line breaks and is cut at 200 code points", () => {
    expect(normaliseGoal(" a\r\nb\tc ")).toBe("a b c");
    expect([...normaliseGoal("😀".repeat(250))].length).toBe(200);
  });
});

describe("the project tree", () => {
  const looped = [p("a", { parentId: "c" }), p("b", { parentId: "a" }), p("c", { parentId: "b" }), p("root"), p("kid", { parentId: "root" })];

  it("descendants stop at a loop and hold each project once", () => {
    const tree = projectTree(looped);
    expect([...projectDescendants(tree, "a")].sort()).toEqual(["a", "b", "c"]);
    expect([...projectDescendants(tree, "root")].sort()).toEqual(["kid", "root"]);
    expect(tree.roots).toContain("root");
    expect(tree.roots.filter((r) => ["a", "b", "c"].includes(r))).toHaveLength(1);
  });

  it("depth is clamped for a chain deeper than the tree allows", () => {
    const chain = Array.from({ length: 10 }, (_, i) => p(`p${i}`, { parentId: i ? `p${i - 1}` : null }));
    const tree = projectTree(chain);
    expect([projectDepth(tree, "p0"), projectDepth(tree, "p3"), projectDepth(tree, "p9")]).toEqual([0, 3, 6]);
    expect(projectDepth(projectTree(looped), "a")).toBe(2);
  });

  it("a project cannot move under itself or its descendants, nor under an archived one", () => {
    const list = [p("root"), p("kid", { parentId: "root" }), p("grand", { parentId: "kid" }), p("other"), p("gone", { archived: true })];
    expect(parentOptions(list, "kid").map((x) => x.id)).toEqual(["other", "root"]);
    expect(parentOptions(list, null).map((x) => x.id)).toEqual(["grand", "kid", "other", "root"]);
  });

  it("active projects by sort, then Chinese collation; read-only ones are not pickable", () => {
    const list = [p("z", { name: "张", sort: 1 }), p("y", { name: "阿", sort: 1 }), p("x", { name: "Zeta", sort: 0, canEdit: false })];
    expect(activeProjects(list).map((x) => x.name)).toEqual(["Zeta", "阿", "张"]);
    expect(pickableProjects(list).map((x) => x.name)).toEqual(["阿", "张"]);
  });
});

describe("the project of a new task", () => {
  const list = [p("open"), p("ro", { canEdit: false }), p("old", { archived: true })];
  it.each([
    ["open", "open"],
    ["ro", null],
    ["old", null],
    ["__none__", null],
    ["", null],
    ["gone", null],
  ])("filter %j gives %j", (filter, want) => {
    expect(draftProject(filter, list)).toBe(want);
  });
});
