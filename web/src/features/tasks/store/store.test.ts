import { describe, expect, it, vi } from "vitest";
import type { Changes, FullList } from "#/hub/requirements/client";
import { RequirementsHubError } from "#/hub/requirements/errors";
import { readRequirementRow, type Task } from "#/hub/requirements/rows";
import { TaskBoardStore } from "./boardStore";
import { applyChanges, cursorOf, mergeFullList } from "./merge";
import { readPlan, refreshStep, BOARD_RESYNC_MS } from "./readPlan";
import type { BoardSnapshot } from "#/hub/caches/screenCaches";
import { BoardSync, type SyncClient } from "./sync";
import { BoardWrites, type WriteClient } from "./writes";

const CFG = { serverUrl: "http://hub", token: "tok", networkId: "net" };
const ALL_CAPS = ["list_summary", "changes"];

const row = (id: string, fields: Record<string, unknown> = {}): Task =>
  readRequirementRow({ id, name: id, createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z", column: "pool", ...fields })!;

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("the store", () => {
  it("ignores a patch for another scope and a patch that changes nothing", () => {
    const store = new TaskBoardStore();
    store.enterScope("a");
    const seen = vi.fn();
    store.subscribe(seen);
    expect(store.patch("b", { truncated: true })).toBe(false);
    expect(store.patch("a", { truncated: false })).toBe(false);
    expect(store.setSearch("a", { q: "", archived: true })).toBe(false);
    expect(seen).not.toHaveBeenCalled();
    expect(store.setSearch("a", { q: "x" })).toBe(true);
    expect(seen).toHaveBeenCalledTimes(1);
  });

  it("a new scope resets everything but the section", () => {
    const store = new TaskBoardStore();
    store.enterScope("a");
    store.patch("a", { section: "list", items: [row("x")], loaded: true });
    store.enterScope("b");
    expect([store.get().section, store.get().items, store.get().loaded]).toEqual(["list", [], false]);
  });

  it("adds only new tag names to the catalog, sorted", () => {
    const store = new TaskBoardStore();
    store.enterScope("a");
    store.noteTagsUsed("a", ["b", "a"]);
    expect(store.noteTagsUsed("a", ["a"])).toBe(false);
    store.noteTagsUsed("a", ["c", "aa"]);
    expect(store.get().tagCatalog).toEqual(["a", "aa", "b", "c"]);
  });
});

describe("merges", () => {
  it("a full list keeps unchanged rows and an unchanged array", () => {
    const held = [row("a"), row("b")];
    expect(mergeFullList(held, [row("a"), row("b")])).toBe(held);
    const next = mergeFullList(held, [row("a"), row("b", { updatedAt: "2026-01-02T00:00:00Z" })]);
    expect([next[0] === held[0], next[1] === held[1]]).toEqual([true, false]);
  });

  it("a summary row keeps the held text at the same update time, not at a newer one", () => {
    const full = row("a", { description: "long", checklist: [{ id: "c", text: "x" }] });
    const summary = row("a", { has_description: true, checklist_count: { total: 1, done: 0 } });
    expect(mergeFullList([full], [summary])[0]).toBe(full);
    const newer = row("a", { updatedAt: "2026-02-01T00:00:00Z", has_description: true, checklist_count: { total: 1, done: 1 } });
    const merged = mergeFullList([full], [newer])[0];
    expect([merged.summary, "description" in merged]).toEqual([true, false]);
  });

  it("changes upsert, remove archived and deleted rows, recount parents and keep identity", () => {
    const parent = row("p", { children: { total: 9, done: 9 }, createdAt: "2026-01-03T00:00:00Z" });
    const untouched = row("u", { createdAt: "2026-01-02T00:00:00Z" });
    const held = [parent, untouched, row("gone"), row("old")];
    const changes: Pick<Changes, "rows" | "deleted"> = {
      rows: [
        row("c1", { parent_id: "p", column: "done", createdAt: "2026-01-04T00:00:00Z" }),
        row("c2", { parent_id: "p", column: "abandoned" }),
        row("c3", { parent_id: "p" }),
        row("old", { archived: true }),
      ],
      deleted: ["gone"],
    };
    const out = applyChanges(held, changes);
    expect(out.map((t) => t.id)).toEqual(["c1", "p", "u", "c2", "c3"]);
    expect(out.find((t) => t.id === "p")!.children).toEqual({ total: 2, done: 1 });
    expect(out.find((t) => t.id === "u")).toBe(untouched);
    expect(applyChanges(held, { rows: [], deleted: [] })).toBe(held);
  });

  it("the cursor is the newest update time, zone-less Hub times read as UTC", () => {
    expect(cursorOf([row("a", { updatedAt: "2026-01-05 10:00:00" }), row("b", { updatedAt: null, createdAt: "2026-01-01T00:00:00Z" })])).toBe(
      "2026-01-05T10:00:00.000Z",
    );
    expect(cursorOf([])).toBeNull();
  });
});

describe("read plan", () => {
  const base = { capabilities: ALL_CAPS, truncated: false, cursor: "2026-01-01T00:00:00Z", lastFullAt: 0, now: 1000 };
  it.each([
    ["changes when everything allows", {}, "changes"],
    ["truncated", { truncated: true }, "full"],
    ["no cursor", { cursor: null }, "full"],
    ["600001 ms since the full read", { now: BOARD_RESYNC_MS + 1 }, "full"],
    ["no changes capability", { capabilities: ["list_summary"] }, "full"],
  ])("%s", (_, over, plan) => expect(readPlan({ ...base, ...over })).toBe(plan));

  const skip = { status: "ready" as const, inFlight: 0, dragging: false, forced: false, lastReadAt: 0, now: 10000 };
  it.each([
    ["ready", {}, "read"],
    ["error state reloads", { status: "error" as const }, "reload"],
    ["loading", { status: "loading" as const }, "skip"],
    ["a write in flight", { inFlight: 1 }, "skip"],
    ["dragging", { dragging: true }, "skip"],
    ["within 7500 ms", { lastReadAt: 3000 }, "skip"],
    ["within 7500 ms but forced", { lastReadAt: 3000, forced: true }, "read"],
  ])("refresh step: %s", (_, over, step) => expect(refreshStep({ ...skip, ...over })).toBe(step));
});

// A Hub whose replies the test releases by hand.
function harness(initial: Task[]) {
  const store = new TaskBoardStore();
  const scope = "scope";
  store.enterScope(scope);
  let now = 0;
  const lists: Array<ReturnType<typeof deferred<FullList>>> = [];
  const changeReads: Array<ReturnType<typeof deferred<Changes>>> = [];
  const moves: Array<ReturnType<typeof deferred<Task>>> = [];
  const archives: Array<ReturnType<typeof deferred<Task>> & { archived: boolean }> = [];
  const client: SyncClient & WriteClient = {
    listRequirementsFull: () => {
      const d = deferred<FullList>();
      lists.push(d);
      return d.promise;
    },
    listRequirementChanges: () => {
      const d = deferred<Changes>();
      changeReads.push(d);
      return d.promise;
    },
    listProjects: async () => null,
    probeAgentOwnerSupport: async () => false,
    moveRequirementOnHub: () => {
      const d = deferred<Task>();
      moves.push(d);
      return d.promise;
    },
    createRequirementOnHub: async () => row("new"),
    updateRequirementOnHub: async () => row("x"),
    setRequirementArchivedOnHub: (_cfg, _id, archived) => {
      const d = Object.assign(deferred<Task>(), { archived });
      archives.push(d);
      return d.promise;
    },
  };
  const remembered: unknown[] = [];
  const sync = new BoardSync(CFG, scope, { store, client, snapshot: { recall: async () => null, remember: (s) => remembered.push(s) }, now: () => now });
  const changed = vi.fn();
  const writes = new BoardWrites(CFG, scope, { store, client, changed });
  const full = (rows: Task[]): FullList => ({ rows, capabilities: ALL_CAPS, truncated: false });
  const ready = async () => {
    const loading = sync.load();
    await vi.waitFor(() => expect(lists.length).toBe(1));
    lists[0].resolve(full(initial));
    await loading;
  };
  const tick = (ms: number) => (now += ms);
  const column = (id: string) => store.get().items.find((t) => t.id === id)?.column;
  const name = (id: string) => store.get().items.find((t) => t.id === id)?.name;
  return { store, sync, writes, lists, changeReads, moves, archives, full, ready, tick, column, name, changed, remembered };
}

const changesOf = (rows: Task[], serverTime = "2026-01-09T00:00:00.000Z"): Changes => ({
  rows,
  deleted: [],
  serverTime,
  hasMore: false,
  capabilities: ALL_CAPS,
  capabilitiesKnown: true,
});

describe("concurrent edits, local against remote", () => {
  it("a refresh that started before a move does not undo it, and the Hub's reply keeps the remote rename", async () => {
    const h = harness([row("a")]);
    await h.ready();
    h.tick(8000);
    const refreshing = h.sync.refresh();
    const moving = h.writes.move("a", "doing");
    expect(h.column("a")).toBe("doing");
    // The stale read answers first with the old column.
    h.changeReads[0].resolve(changesOf([row("a", { updatedAt: "2026-01-02T00:00:00Z" })]));
    await refreshing;
    expect(h.column("a")).toBe("doing");
    // The Hub had taken a rename by another actor before the move.
    h.moves[0].resolve(row("a", { name: "renamed elsewhere", column: "doing", updatedAt: "2026-01-03T00:00:00Z" }));
    expect(await moving).toBe(true);
    expect([h.column("a"), h.name("a"), h.changed.mock.calls.length]).toEqual(["doing", "renamed elsewhere", 1]);
  });

  it("a remote change that arrived first is kept when the local move lands after it", async () => {
    const h = harness([row("a"), row("b")]);
    await h.ready();
    h.tick(8000);
    const refreshing = h.sync.refresh();
    h.changeReads[0].resolve(changesOf([row("b", { name: "b edited remotely", updatedAt: "2026-01-02T00:00:00Z" })]));
    await refreshing;
    expect(h.name("b")).toBe("b edited remotely");
    const moving = h.writes.move("b", "done");
    h.moves[0].resolve(row("b", { name: "b edited remotely", column: "done", updatedAt: "2026-01-04T00:00:00Z" }));
    await moving;
    expect([h.column("b"), h.name("b")]).toEqual(["done", "b edited remotely"]);
  });

  it("a failed move goes back, unless the task moved on meanwhile", async () => {
    const h = harness([row("a"), row("b")]);
    await h.ready();
    const first = h.writes.move("a", "doing");
    h.moves[0].reject(new RequirementsHubError("HTTP 403", 403));
    await first;
    expect(h.column("a")).toBe("pool");
    expect(h.store.get().cardErrors.a).toEqual({ text: "你没有修改这条需求的权限" });

    const second = h.writes.move("b", "doing");
    // Moved again while the first move is on its way: a second move is refused.
    expect(await h.writes.move("b", "done")).toBe(false);
    h.store.updateItems("scope", (items) => items.map((t) => (t.id === "b" ? { ...t, column: "done" } : t)));
    h.moves[1].reject(new RequirementsHubError("HTTP 500", 500));
    await second;
    expect(h.column("b")).toBe("done");
    expect(h.store.get().cardErrors.b).toEqual({ text: "状态未保存，请重试" });
  });

  it("an archived task leaves at once, comes back in its place when the Hub refuses, and a restored one returns to the front", async () => {
    const h = harness([row("a"), row("b"), row("c")]);
    await h.ready();
    const ids = () => h.store.get().items.map((t) => t.id);
    const refused = h.writes.archive("b");
    expect(ids()).toEqual(["a", "c"]);
    h.archives[0].reject(new RequirementsHubError("你没有修改这条需求的权限", 403));
    expect(await refused).toBe(false);
    expect(ids()).toEqual(["a", "b", "c"]);
    expect(h.store.get().banner?.params?.what).toEqual({ text: "你没有修改这条需求的权限" });

    const archived = h.writes.archive("c");
    h.archives[1].resolve({ ...row("c"), archived: true });
    expect(await archived).toBe(true);
    expect(ids()).toEqual(["a", "b"]);
    expect(h.changed).toHaveBeenCalledTimes(1);

    const restored = h.writes.restore(row("c"));
    expect(h.archives[2].archived).toBe(false);
    h.archives[2].resolve(row("c"));
    expect(await restored).toBe(true);
    expect(ids()).toEqual(["c", "a", "b"]);
  });

  it("a read-only task is not archived and nothing is sent", async () => {
    const h = harness([{ ...row("a"), readOnly: true }]);
    await h.ready();
    expect(await h.writes.archive("a")).toBe(false);
    expect(h.archives).toHaveLength(0);
    expect(h.store.get().banner?.text).toBe("「{name}」是只读的：你没有编辑这张任务的权限");
  });

  it("a full read whose answer comes after a write began is dropped", async () => {
    const h = harness([row("a")]);
    await h.ready();
    h.tick(BOARD_RESYNC_MS + 1);
    const refreshing = h.sync.refresh();
    const moving = h.writes.move("a", "done");
    h.moves[0].resolve(row("a", { column: "done", updatedAt: "2026-01-05T00:00:00Z" }));
    await moving;
    h.lists[1].resolve(h.full([row("a", { column: "pool" })]));
    await refreshing;
    expect(h.column("a")).toBe("done");
  });

  it("a changes reply with more to come is replaced by a full read", async () => {
    const h = harness([row("a")]);
    await h.ready();
    h.tick(8000);
    const refreshing = h.sync.refresh();
    h.changeReads[0].resolve({ ...changesOf([]), hasMore: true });
    await vi.waitFor(() => expect(h.lists.length).toBe(2));
    h.lists[1].resolve(h.full([row("a"), row("z")]));
    await refreshing;
    expect(h.store.get().items.map((t) => t.id)).toEqual(["a", "z"]);
  });

  it("a refresh that changes nothing writes no snapshot", async () => {
    const h = harness([row("a")]);
    await h.ready();
    const before = h.remembered.length;
    h.tick(8000);
    const refreshing = h.sync.refresh();
    h.changeReads[0].resolve(changesOf([]));
    await refreshing;
    expect(h.remembered.length).toBe(before);
  });
});

describe("the remembered board", () => {
  it("gives back every field of its tasks, which an unchanged full read then keeps", async () => {
    const held = row("a", { project_id: "p1", updated_by: { kind: "user", id: "u1" }, agent_owner: { kind: "node", id: "n1" }, owner: null, participants: [] });
    const client: SyncClient = {
      listRequirementsFull: async () => ({ rows: [held], capabilities: ALL_CAPS, truncated: false }),
      listRequirementChanges: async () => changesOf([]),
      listProjects: async () => null,
      probeAgentOwnerSupport: async () => true,
    };
    const scope = "s";
    const remembered: BoardSnapshot[] = [];
    const first = new TaskBoardStore();
    first.enterScope(scope);
    await new BoardSync(CFG, scope, { store: first, client, snapshot: { recall: async () => null, remember: (s) => remembered.push(s) }, now: () => 0 }).load();
    // Another window (or a restart) starts from the stored copy.
    const stored = JSON.parse(JSON.stringify(remembered.at(-1))) as BoardSnapshot;
    const second = new TaskBoardStore();
    second.enterScope(scope);
    let recalled: Task | undefined;
    const reading = new BoardSync(CFG, scope, {
      store: second,
      client: {
        ...client,
        listRequirementsFull: async () => {
          recalled = second.get().items[0];
          return { rows: [row("a", { project_id: "p1", updated_by: { kind: "user", id: "u1" }, agent_owner: { kind: "node", id: "n1" }, owner: null, participants: [] })], capabilities: ALL_CAPS, truncated: false };
        },
      },
      snapshot: { recall: async () => stored, remember: () => {} },
      now: () => 0,
    }).load();
    await reading;
    for (const t of [recalled, second.get().items[0]]) expect(t).toMatchObject({ projectId: "p1", updatedBy: { kind: "user", id: "u1" }, agentOwner: { kind: "node", id: "n1" } });
  });
});
