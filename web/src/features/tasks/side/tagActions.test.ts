import { describe, expect, it } from "vitest";
import { readTagCatalog, type TagCatalog } from "#/hub/requirements/tagCatalog";
import { afterTagCreated, afterTagOp, mergePlan, type TagBoard } from "./tagActions";

interface T {
  id: string;
  tags?: string[];
}

const catalogOf = (body: Record<string, unknown>) => readTagCatalog(body) as TagCatalog;

function fakeBoard(items: T[], filter: string, reloaded: TagCatalog | null) {
  const log: string[] = [];
  const board = {
    items,
    filter,
    descendants: [] as string[],
    held: catalogOf({ tags: ["a", "b", "a1"], counts: { a: 2, b: 1 }, colors: { b: "#00aa00" }, parents: { a1: "a" }, can_manage: true }) as TagCatalog | null,
    log,
  };
  const api: TagBoard<T> = {
    bumpWriteGeneration: () => log.push("bump"),
    updateItems: (fn) => {
      log.push("items");
      board.items = fn(board.items);
    },
    filterTag: () => board.filter,
    setFilterTag: (tag, d) => {
      board.filter = tag;
      board.descendants = d;
    },
    catalog: () => board.held,
    setCatalog: (c) => {
      board.held = c;
    },
    reloadCatalog: async () => {
      log.push("reload");
      return reloaded;
    },
  };
  return { board, api };
}

describe("after an accepted tag op", () => {
  it("moves the write generation before rewriting the held tasks, and reloads after", async () => {
    const untouched = { id: "2", tags: ["z"] };
    const { board, api } = fakeBoard([{ id: "1", tags: ["a", "b"] }, untouched, { id: "3" }], "a", null);
    await afterTagOp(api, { op: "rename", from: "a", to: "b" });
    expect(board.log).toEqual(["bump", "items", "reload"]);
    expect(board.items.map((t) => t.tags)).toEqual([["b"], ["z"], undefined]);
    expect(board.items[1]).toBe(untouched);
  });

  it("applies the op to the held catalog when the reload fails, and follows the filter", async () => {
    const { board, api } = fakeBoard([{ id: "1", tags: ["a"] }], "a", null);
    await afterTagOp(api, { op: "rename", from: "a", to: "b" });
    expect(board.held?.counts.get("b")).toBe(3);
    expect(board.held?.colors.get("b")).toBe("#00aa00");
    expect(board.filter).toBe("b");
    expect(board.descendants).toEqual(["a1"]);
  });

  it("takes the reloaded catalog when there is one, and clears the filter of a deleted tag", async () => {
    const reloaded = catalogOf({ tags: ["b"] });
    const { board, api } = fakeBoard([{ id: "1", tags: ["a"] }], "a", reloaded);
    await afterTagOp(api, { op: "delete", tag: "a" });
    expect(board.held).toBe(reloaded);
    expect(board.filter).toBe("");
    expect(board.items[0].tags).toEqual([]);
  });
});

describe("after a tag was created", () => {
  const tag = { name: "new", parentId: "a", depth: 2, parentRegistered: false };
  it.each([
    ["a catalog without the tag keeps the local one", catalogOf({ tags: ["a"] }), false],
    ["a catalog with the tag registered replaces it", catalogOf({ tags: ["a", "new"], nodes: [{ name: "new", parent_id: "a", depth: 2, registered: true }] }), true],
    ["a catalog with the tag unregistered keeps the local one", catalogOf({ tags: ["a", "new"], nodes: [{ name: "new", depth: 1, registered: false }] }), false],
  ])("%s", async (_n, reloaded, replaced) => {
    const { board, api } = fakeBoard([], "", reloaded);
    await afterTagCreated(api, tag);
    expect(board.filter).toBe("new");
    expect(board.held === reloaded).toBe(replaced);
    expect(board.held?.tags).toContain("new");
  });
});

describe("mergePlan", () => {
  const usage = (tag: string) => ({ a: 3, b: 2, c: 0 })[tag] ?? 0;
  it.each([
    ["one tag is no merge", ["a"], "", null],
    ["into the first ticked by default", ["b", "a"], "", { from: ["a"], to: "b", tasks: 5 }],
    ["into the picked target", ["a", "b", "c"], "c", { from: ["a", "b"], to: "c", tasks: 5 }],
    ["a target no longer ticked falls back to the first", ["a", "c"], "b", { from: ["c"], to: "a", tasks: 3 }],
  ] as const)("%s", (_, selected, target, plan) => expect(mergePlan(selected, target, usage)).toEqual(plan));
});
