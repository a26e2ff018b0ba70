import { describe, expect, it } from "vitest";
import { readTagCatalog, type TagCatalog } from "./tagCatalog";
import { addCreatedTag, applyTagOpToCatalog, checkTagOp, followTagFilter, rewriteTaskTags, tagOpBody, type TagOp } from "./tagOps";

const catalog = readTagCatalog({
  tags: ["a", "b", "c", "kid"],
  counts: { a: 3, b: 2, c: 1, kid: 1 },
  colors: { a: "#111111", c: "#333333" },
  parents: { kid: "a" },
  can_manage: true,
}) as TagCatalog;

describe("checking an op before it is sent", () => {
  it.each<[string, TagOp, string | null]>([
    ["a rename", { op: "rename", from: "a", to: "x" }, null],
    ["a rename to itself", { op: "rename", from: "a", to: " a " }, "tagErr.same_tag"],
    ["a rename to a bad name", { op: "rename", from: "a", to: "a\u007f" }, "tagErr.invalid_tag"],
    ["a merge of 50", { op: "merge", from: Array.from({ length: 50 }, (_, i) => `s${i}`), to: "t" }, null],
    ["a merge of 51", { op: "merge", from: Array.from({ length: 51 }, (_, i) => `s${i}`), to: "t" }, "tagErr.tooManySources"],
    ["a merge of the target alone", { op: "merge", from: ["t"], to: "t" }, "tagErr.same_tag"],
    ["a bad colour", { op: "color", tag: "a", color: "#12345" }, "tagErr.invalid_tag_color"],
    ["clearing a colour", { op: "color", tag: "a", color: null }, null],
    ["a tag as its own parent", { op: "reparent", tag: "a", parent: "a" }, "tagErr.tag_cycle"],
  ])("%s", (_n, op, want) => {
    expect(checkTagOp(op)).toBe(want);
  });

  it("sends merge sources without the target and a colour lower-case", () => {
    expect(tagOpBody({ op: "merge", from: ["a", "t", "a"], to: " t" })).toEqual({ op: "merge", from: ["a"], to: "t" });
    expect(tagOpBody({ op: "color", tag: "a", color: "#ABCDEF" })).toEqual({ op: "color", tag: "a", color: "#abcdef" });
  });
});

describe("an accepted op on the held tasks", () => {
  const same = ["a", "z"];
  it.each<[string, readonly string[], TagOp, readonly string[]]>([
    ["rename", ["a", "z"], { op: "rename", from: "a", to: "x" }, ["x", "z"]],
    ["rename into a tag the task has", ["a", "b"], { op: "rename", from: "a", to: "b" }, ["b"]],
    ["merge", ["a", "z", "c"], { op: "merge", from: ["a", "c"], to: "b" }, ["b", "z"]],
    ["delete", ["z", "a"], { op: "delete", tag: "a" }, ["z"]],
  ])("%s", (_n, tags, op, want) => {
    expect(rewriteTaskTags(tags, op)).toEqual(want);
  });

  it.each<[string, TagOp]>([
    ["an op on other tags", { op: "rename", from: "q", to: "x" }],
    ["a colour change", { op: "color", tag: "a", color: null }],
    ["a reparent", { op: "reparent", tag: "a", parent: "b" }],
  ])("keeps the array itself for %s", (_n, op) => {
    expect(rewriteTaskTags(same, op)).toBe(same);
  });

  it.each<[string, TagOp, string]>([
    ["follows a rename", { op: "rename", from: "a", to: "x" }, "x"],
    ["follows a merge", { op: "merge", from: ["c", "a"], to: "b" }, "b"],
    ["clears on delete", { op: "delete", tag: "a" }, ""],
    ["stays for another tag", { op: "delete", tag: "b" }, "a"],
  ])("the tag filter on a %s", (_n, op, want) => {
    expect(followTagFilter("a", op)).toBe(want);
  });
});

describe("an accepted op on the catalog, applied locally", () => {
  it("a rename into an existing tag merges the counts and keeps the target's colour", () => {
    const next = applyTagOpToCatalog(catalog, { op: "rename", from: "a", to: "c" });
    expect(next.tags).toEqual(["b", "c", "kid"]);
    expect(next.counts.get("c")).toBe(4);
    expect(next.colors.get("c")).toBe("#333333");
    expect(next.parents.get("kid")).toBe("c");
  });

  it("a merge target without colour takes the first source's", () => {
    const next = applyTagOpToCatalog(catalog, { op: "merge", from: ["b", "a", "c"], to: "new" });
    expect(next.tags).toEqual(["kid", "new"]);
    expect(next.counts.get("new")).toBe(6);
    expect(next.colors.get("new")).toBe("#111111");
    expect(next.counts.has("a")).toBe(false);
  });

  it("a delete removes the tag and lifts its children", () => {
    const next = applyTagOpToCatalog(catalog, { op: "delete", tag: "a" });
    expect(next.tags).toEqual(["b", "c", "kid"]);
    expect(next.parents.has("kid")).toBe(false);
    expect(next.colors.has("a")).toBe(false);
  });

  it("colour and parent changes touch only that tag", () => {
    const colored = applyTagOpToCatalog(catalog, { op: "color", tag: "b", color: "#FFAA00" });
    expect(colored.colors.get("b")).toBe("#ffaa00");
    const moved = applyTagOpToCatalog(catalog, { op: "reparent", tag: "kid", parent: null });
    expect(moved.parents.has("kid")).toBe(false);
    expect(catalog.parents.get("kid")).toBe("a");
  });

  it("a created tag joins at once, with a newly registered parent as a root", () => {
    const next = addCreatedTag(catalog, { name: "n", parentId: "free", depth: 2, parentRegistered: true });
    expect(next.tags).toContain("free");
    expect(next.parents.get("n")).toBe("free");
    expect(next.parents.has("free")).toBe(false);
  });
});
