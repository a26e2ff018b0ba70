import { describe, expect, it } from "vitest";
import { canManageTags, readTagCatalog, tagChildren, tagDepth, tagName, tagRoots, tagSubtree, type TagCatalog } from "./tagCatalog";

const catalogOf = (body: Record<string, unknown>): TagCatalog => readTagCatalog(body) as TagCatalog;

describe("tag names", () => {
  it.each([
    ["  前端 ", "前端"],
    ["a".repeat(20), "a".repeat(20)],
    ["a".repeat(19) + "😀", "a".repeat(19) + "😀"],
    ["a".repeat(20) + "😀", null],
    ["a\u007f", null],
    ["a\tb", null],
    ["\u3000", null],
    [7, null],
  ])("%j reads as %j", (raw, want) => {
    expect(tagName(raw)).toBe(want);
  });
});

describe("reading the catalog", () => {
  it("keeps only valid names, counts and colours, colours lower-case", () => {
    const c = catalogOf({
      tags: ["b", " a ", "", "x\u0001"],
      counts: { a: 2.7, b: -1, ghost: 3 },
      colors: { a: "#AABBCC", b: "red" },
      can_manage: false,
    });
    expect(c.tags).toEqual(["a", "b", "ghost"]);
    expect([...c.counts]).toEqual([["a", 2], ["ghost", 3]]);
    expect([...c.colors]).toEqual([["a", "#aabbcc"]]);
    expect([c.canManage, c.ops]).toEqual([false, true]);
    expect(catalogOf({ tags: [] }).ops).toBe(false);
  });

  it.each([
    ["parent ids that name known tags", { tags: ["a", "b"], tag_entities: [{ name: "b", parent_id: "a" }] }, "a"],
    ["the path when the id is unknown", { tags: ["a", "b"], tag_entities: [{ name: "b", parent_id: "t_9", path: "x/a/b" }] }, "a"],
    ["no parent when the path names an unknown tag", { tags: ["a", "b"], tag_entities: [{ name: "b", path: "zz/b" }] }, undefined],
    ["nodes over parents", { tags: ["a", "b", "c"], parents: { c: "b" }, nodes: [{ name: "c", parent_id: "a", depth: 2 }] }, "a"],
  ])("derives the parent from %s", (_n, body, parent) => {
    const name = (body as { tag_entities?: { name: string }[] }).tag_entities?.[0].name ?? "c";
    expect(catalogOf(body).parents.get(name)).toBe(parent);
  });

  it("nodes add their names, counts, registration and 0-based depths", () => {
    const c = catalogOf({
      tags: ["a"],
      counts: { a: 1 },
      nodes: [
        { name: "a", depth: 1, count: 4, registered: true },
        { name: "n", parent_id: "a", depth: 2, count: 0, registered: false },
        { name: "deep", parent_id: "n", depth: 5 },
      ],
    });
    expect(c.tags).toEqual(["a", "deep", "n"]);
    expect(c.counts.get("a")).toBe(4);
    expect(c.registered.get("n")).toBe(false);
    expect([tagDepth(c, "a"), tagDepth(c, "n"), tagDepth(c, "deep")]).toEqual([0, 1, 2]);
  });

  it("is null for a reply that is not an object", () => {
    expect(readTagCatalog([])).toBeNull();
    expect(readTagCatalog(null)).toBeNull();
  });
});

describe("the tag tree", () => {
  const looped = catalogOf({ tags: ["a", "b", "c", "solo"], parents: { a: "c", b: "a", c: "b" } });
  const chain = catalogOf({
    tags: Array.from({ length: 14 }, (_, i) => `t${i}`),
    parents: Object.fromEntries(Array.from({ length: 13 }, (_, i) => [`t${i + 1}`, `t${i}`])),
  });

  it.each([
    ["a tag in a loop", looped, "a", 2],
    ["a root", looped, "solo", 0],
    ["a chain longer than the walk, clamped", chain, "t13", 6],
    ["the stated depth over the chain", catalogOf({ tags: ["a", "b"], parents: { b: "a" }, nodes: [{ name: "b", parent_id: "a", depth: 4 }] }), "b", 3],
  ])("depth of %s", (_n, catalog, name, want) => {
    expect(tagDepth(catalog, name)).toBe(want);
  });

  it("a loop still shows once, with each member in one subtree", () => {
    const roots = tagRoots(looped);
    expect(roots).toContain("solo");
    const children = tagChildren(looped);
    const drawn = roots.flatMap((r) => [...tagSubtree(children, r)]);
    expect(drawn.sort()).toEqual(["a", "b", "c", "solo"]);
  });

  it("a subtree holds the tag and its descendants only", () => {
    const c = catalogOf({ tags: ["a", "b", "c", "d"], parents: { b: "a", c: "b", d: "x" } });
    expect([...tagSubtree(tagChildren(c), "a")].sort()).toEqual(["a", "b", "c"]);
    expect(tagRoots(c)).toEqual(["a", "d"]);
  });

  it.each([
    [["tag_ops"], true, true],
    [["tags"], true, false],
    [["tag_ops"], false, false],
  ])("manageable with capabilities %j and can_manage %s: %s", (caps, can, want) => {
    expect(canManageTags(caps, catalogOf({ tags: [], can_manage: can }))).toBe(want);
  });
});
