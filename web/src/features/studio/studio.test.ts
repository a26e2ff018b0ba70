// @vitest-environment node
import { afterAll, describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { adapterMatchesDepartment } from "./studioAdapter";
import {
  pairEvents,
  boardCounts,
  boardPage,
  clampCamera,
  commanderOf,
  computedStages,
  departmentSubtree,
  opensOnRecent,
  searchMembers,
  membersByGrade,
  showTeamMap,
  flowLinks,
  linkKindOf,
  summariseLinks,
  EMPTY_SNAPSHOT,
  groupInnerColumns,
  handoffPreview,
  memberStatusOf,
  nextStudioGeneration,
  panoramaDiscs,
  parseStudioWallTime,
  reduceStudioSnapshot,
  scopeToDepartment,
  searchOrgOptions,
  studioLayout,
  studioMembers,
  studioMetrics,
  studioOrgOptions,
  studioTasks,
  taskProgress,
  topologyColumns,
  type StudioPart,
} from "./studioModel";

const zone = process.env.TZ;
afterAll(() => {
  process.env.TZ = zone;
});

describe("members", () => {
  it.each([
    ["", "thinking", "working"],
    ["active", "idle", "online"],
    ["", "reconnecting", "idle"],
    ["stopped", "", "offline"],
    ["active", "busy", "working"],
  ])("lifecycle %j with status %j reads %s", (lifecycle, status, expected) => {
    expect(memberStatusOf(lifecycle, status)).toBe(expected);
  });

  it("takes a disconnected session as offline with a fault, and a degradation before the status", () => {
    const members = studioMembers(
      [
        { node_id: "n1", alias: "a", lifecycle_state: "active" },
        { node_id: "n2", alias: "b", lifecycle_state: "active", degraded: [{ reason: "额度耗尽" }] },
        { node_id: "d", alias: "daemon-1", kind: "daemon" },
      ],
      [
        { alias: "a", status: "disconnected" },
        { alias: "b", status: "working" },
        { alias: "ghost", status: "working", current_task: "整理一份" + "很长".repeat(20) + "的周报" },
      ],
    );
    expect(members.map((m) => [m.alias, m.status, m.faultReason])).toEqual([
      ["ghost", "working", null],
      ["a", "offline", "disconnected"],
      ["b", "offline", "额度耗尽"],
    ]);
    expect(members[0].nodeId).toBe("sess:ghost");
    expect(Array.from(members[0].statusDetail)).toHaveLength(32);
  });

  it("orders working, online, idle, offline, then by name", () => {
    const members = studioMembers(
      [
        { node_id: "1", alias: "z", lifecycle_state: "paused" },
        { node_id: "2", alias: "y", lifecycle_state: "active" },
        { node_id: "3", alias: "x", lifecycle_state: "stopped" },
        { node_id: "4", alias: "w", lifecycle_state: "active" },
      ],
      [{ alias: "w", status: "running" }],
    );
    expect(members.map((m) => `${m.alias}:${m.status}:${m.progressPct}`)).toEqual(["w:working:75", "y:online:100", "z:idle:40", "x:offline:0"]);
  });
});

const task = (over: Partial<Task>): Task => ({ id: "t", name: "T", priority: "normal", assignee: "", due: "", column: "todo", createdAt: "", ...over }) as Task;

describe("tasks and metrics", () => {
  it.each([
    [{ column: "doing", checklistCount: { total: 4, done: 2 } }, 50],
    [{ column: "doing" }, 55],
    [{ column: "todo" }, 10],
    [{ column: "done", checklistCount: { total: 4, done: 1 } }, 100],
  ] as const)("%j progresses %s %%", (over, pct) => {
    expect(taskProgress(task(over as Partial<Task>)).pct).toBe(pct);
  });

  it("leaves out archived tasks and counts the head-up figures", () => {
    const tasks = studioTasks([task({ id: "1", column: "doing", seq: 7 }), task({ id: "2", column: "done" }), task({ id: "3", archived: true })]);
    expect(tasks.map((t) => t.code)).toEqual(["#7", ""]);
    const members = studioMembers([{ node_id: "1", alias: "a", lifecycle_state: "active" }], [{ alias: "b", status: "running" }]);
    expect(studioMetrics(members, tasks)).toEqual({ total: 2, working: 1, online: 2, active: 1, done: 1, progress: 78 });
    expect(studioMetrics(members, tasks, 140).progress).toBe(100);
  });
});

describe("wall time", () => {
  for (const tz of ["UTC", "Asia/Shanghai"]) {
    it(`reads zone-less feed times as UTC+08:00 under TZ=${tz}`, () => {
      process.env.TZ = tz;
      expect(new Date(parseStudioWallTime("2026-01-01 09:00")!).toISOString()).toBe("2026-01-01T01:00:00.000Z");
      expect(new Date(parseStudioWallTime("2026-01-01T09:00:30.25")!).toISOString()).toBe("2026-01-01T01:00:30.250Z");
      expect(new Date(parseStudioWallTime("2026-01-01T09:00:00Z")!).toISOString()).toBe("2026-01-01T09:00:00.000Z");
      expect(parseStudioWallTime("soon")).toBeNull();
    });
  }
});

describe("layout", () => {
  it.each([
    [911, 700, false],
    [912, 636, true],
    [912, 635, false],
  ])("%s × %s is wide: %s", (w, h, wide) => expect(studioLayout(w, h).wide).toBe(wide));

  it.each([
    [1535, 445],
    [1536, 448],
    [1000, 308],
  ])("the side panel at %s px is %s px", (w, side) => expect(studioLayout(w, 800).sidePanel).toBe(side));
});

describe("snapshot reduction", () => {
  const ok = (value: unknown): PromiseSettledResult<unknown> => ({ status: "fulfilled", value });
  const bad: PromiseSettledResult<unknown> = { status: "rejected", reason: new Error("HTTP 502") };
  const round = (over: Partial<Record<StudioPart, PromiseSettledResult<unknown>>>) =>
    ({ departments: ok("d"), nodes: ok("n"), status: ok("s"), tasks: ok("t"), flow: ok("f"), ...over }) as Record<StudioPart, PromiseSettledResult<unknown>>;

  it("keeps the last good value of a failed read and fails only when all five fail", () => {
    const first = reduceStudioSnapshot(EMPTY_SNAPSHOT, round({}), 0);
    const partial = reduceStudioSnapshot(first, round({ status: bad, flow: ok("f2") }), 0);
    expect(partial).toMatchObject({ failed: false, stale: ["status"], parts: { status: "s", flow: "f2" } });
    const none = reduceStudioSnapshot(partial, round({ departments: bad, nodes: bad, status: bad, tasks: bad, flow: bad }), 0);
    expect(none.failed).toBe(true);
    expect(none.parts.nodes).toBe("n");
  });

  it("drops a round begun for another organisation or network", () => {
    const first = reduceStudioSnapshot(EMPTY_SNAPSHOT, round({}), 0);
    expect(reduceStudioSnapshot(first, round({ nodes: ok("other") }), 1)).toBe(first);
  });

  it("drops a slow older round that ends after a newer one", () => {
    const newer = reduceStudioSnapshot(EMPTY_SNAPSHOT, round({ nodes: ok("new") }), 0, 2);
    expect(reduceStudioSnapshot(newer, round({ nodes: ok("old") }), 0, 1)).toBe(newer);
  });

  it("after a change of organisation drops rounds still in flight for the old one, keeping the data", () => {
    const first = reduceStudioSnapshot(EMPTY_SNAPSHOT, round({}), 0, 0);
    const moved = nextStudioGeneration(first);
    expect(reduceStudioSnapshot(moved, round({ nodes: ok("old org") }), 0, 1)).toBe(moved);
    expect(moved.parts.nodes).toBe("n");
    expect(reduceStudioSnapshot(moved, round({ nodes: ok("new org") }), 1, 1).parts.nodes).toBe("new org");
  });
});

const dept = (id: string, name: string, parentId: string | null, sort = 0, memberCount = 1) => ({ id, name, parentId, sort, memberCount });

describe("organisation options", () => {
  it("lists all first, then the tree in order with paths, and keeps orphans and cycles at depth 0", () => {
    const options = studioOrgOptions(
      [dept("b", "研发", null, 2), dept("a", "产品", null, 1), dept("b1", "MES 系统", "b"), dept("o", "外包", "gone"), dept("c1", "环一", "c2"), dept("c2", "环二", "c1")],
      "全部团队",
      9,
      adapterMatchesDepartment,
    );
    expect(options.map((o) => [o.id, o.depth, o.pathLabel, o.adapter])).toEqual([
      ["__all__", 0, "全部团队", false],
      ["o", 0, "外包", false],
      ["a", 0, "产品", false],
      ["b", 0, "研发", false],
      ["b1", 1, "研发 / MES 系统", true],
      ["c2", 0, "环二", false],
      ["c1", 0, "环一", false],
    ]);
    expect(options[0].memberCount).toBe(9);
    expect(options.find((o) => o.id === "b")!.childCount).toBe(1);
    expect(searchOrgOptions(options, "研发 /").map((o) => o.id)).toEqual(["b1"]);
  });

  it("keeps a department's subtree members and the tasks they own", () => {
    const members = studioMembers(
      [
        { node_id: "n1", alias: "a", department_id: "b1" },
        { node_id: "n2", alias: "b", department_id: "x" },
        { node_id: "n3", alias: "c" },
      ],
      [],
    );
    const tasks = studioTasks([task({ id: "1", assignee: "a" }), task({ id: "2", owner: { kind: "node", id: "n3" } }), task({ id: "3", assignee: "b" })]);
    const scoped = scopeToDepartment(members, tasks, departmentSubtree([dept("b", "研发", null), dept("b1", "MES", "b")], "b"), new Set(["n3"]));
    expect(scoped.members.map((m) => m.alias).sort()).toEqual(["a", "c"]);
    expect(scoped.tasks.map((t) => t.id)).toEqual(["1", "2"]);
  });
});

describe("ownership, grade and search", () => {
  it("counts a task for its agent owner even when a person owns it", () => {
    const members = studioMembers([{ node_id: "n1", alias: "a", department_id: "b1" }], []);
    const tasks = studioTasks([task({ id: "1", owner: { kind: "user", id: "u1" }, agentOwner: { kind: "node", id: "n1" } }), task({ id: "2", owner: { kind: "user", id: "u1" } })]);
    expect(tasks.map((t) => t.ownerNodeId)).toEqual(["n1", ""]);
    expect(scopeToDepartment(members, tasks, new Set(["b1"])).tasks.map((t) => t.id)).toEqual(["1"]);
  });

  it("orders by grade, higher first, then working before online and by name", () => {
    const members = studioMembers(
      [
        { node_id: "1", alias: "乙", governance: { grade: "D2" }, lifecycle_state: "active" },
        { node_id: "2", alias: "甲", grade: "D4", lifecycle_state: "active" },
        { node_id: "3", alias: "丙", governance: { grade: "D2" }, lifecycle_state: "running" },
        { node_id: "4", alias: "丁", governance: { grade: "D9" }, lifecycle_state: "running" },
      ],
      [],
    );
    expect(membersByGrade(members).map((m) => m.alias)).toEqual(["甲", "丙", "乙", "丁"]);
  });

  it.each([
    ["its own department", { department_id: "d1", owner_user_id: "u1" }, "d1"],
    ["its owner's department", { owner_user_id: "u1" }, "d2"],
    ["no department, owner unplaced", { owner_user_id: "u9" }, null],
  ] as const)("places a node in %s", (_, fields, expected) => {
    const [m] = studioMembers([{ node_id: "1", alias: "a", ...fields }], [], new Map([["u1", "d2"]]));
    expect(m.departmentId).toBe(expected);
  });

  it("finds a member by role", () => {
    const members = studioMembers([{ node_id: "1", alias: "a", role: "测试负责人" }, { node_id: "2", alias: "b", governance: { role: "架构" } }], []);
    expect(searchMembers(members, "架构").map((m) => m.alias)).toEqual(["b"]);
    expect(searchMembers(members, "测试").map((m) => m.alias)).toEqual(["a"]);
  });
});

describe("views", () => {
  it.each([
    [1, 1, 1],
    [2, 1, 2],
    [3, 2, 2],
    [4, 2, 2],
    [5, 3, 3],
    [9, 3, 3],
    [10, 4, 3],
  ])("%s groups take %s columns; %s members inside take their columns", (n, cols, inner) => {
    expect(topologyColumns(n)).toBe(cols);
    expect(groupInnerColumns(n)).toBe(inner);
  });

  it("merges consecutive identical hand-offs within five minutes and previews three", () => {
    const at = (min: number) => Date.UTC(2026, 0, 1, 9, min);
    const preview = handoffPreview([
      { from: "a", to: "b", kind: "dispatch", at: at(0) },
      { from: "a", to: "b", kind: "dispatch", at: at(4) },
      { from: "a", to: "b", kind: "dispatch", at: at(20) },
      { from: "b", to: "a", kind: "ack", at: at(21) },
      { from: "c", to: "a", kind: "dispatch", at: at(22) },
    ]);
    expect(preview.map((l) => `${l.from}${l.to}${l.count}`)).toEqual(["ca1", "ba1", "ab1"]);
    expect(handoffPreview([{ from: "a", to: "b", kind: "d", at: at(0) }, { from: "a", to: "b", kind: "d", at: at(4) }])[0].count).toBe(2);
  });

  it("finds the commander by name words, else by links", () => {
    const members = studioMembers(
      [
        { node_id: "1", alias: "web" },
        { node_id: "2", alias: "总控-小安" },
        { node_id: "3", alias: "qa" },
      ],
      [],
    );
    expect(commanderOf(members, [])!.alias).toBe("总控-小安");
    const plain = members.filter((m) => m.alias !== "总控-小安");
    expect(commanderOf(plain, [{ from: "web", to: "qa", kind: "d", at: 0 }, { from: "x", to: "qa", kind: "d", at: 0 }])!.alias).toBe("qa");
  });

  it("clamps the panorama camera and places multi-member departments largest first", () => {
    expect(clampCamera({ pitch: -2, zoom: 9 })).toEqual({ pitch: -0.5, zoom: 3.2 });
    expect(clampCamera({ pitch: 2, zoom: 0.1 })).toEqual({ pitch: 0.8, zoom: 0.72 });
    const members = studioMembers(
      ["a", "b", "c", "d", "e", "f"].map((alias, i) => ({ node_id: alias, alias, department_id: i < 1 ? "s" : i < 3 ? "small" : i < 6 ? "big" : "" })).concat([{ node_id: "z", alias: "z", department_id: "" }]),
      [],
    );
    const discs = panoramaDiscs(members, [dept("s", "单人", null), dept("small", "小组", null), dept("big", "大组", null)], "未分组");
    expect(discs.map((d) => [d.name, d.ring, d.primary, d.members.length])).toEqual([
      ["大组", 0, true, 3],
      ["小组", 0, true, 2],
      ["单人", 2, false, 1],
      ["未分组", 3, false, 1],
    ]);
  });

  it("computes the four progress stages without a feed", () => {
    const members = studioMembers([{ node_id: "1", alias: "a", lifecycle_state: "active" }], []);
    const tasks = studioTasks([task({ id: "1", column: "doing" }), task({ id: "2", column: "done" })]);
    expect(computedStages(members, tasks, 3).map((x) => `${x.key}:${x.value}:${x.status}`)).toEqual(["online:1/1:done", "doing:1:done", "events:3:active", "delivered:1/2:active"]);
    expect(computedStages([], [], 0).map((x) => x.status)).toEqual(["pending", "pending", "pending", "pending"]);
  });
});


describe("board", () => {
  const tasks = studioTasks([
    task({ id: "1", seq: 11, name: "登录页", column: "doing", priority: "high", assignee: "web" }),
    task({ id: "2", seq: 12, name: "接口", column: "pool", checklistCount: { total: 4, done: 1 } }),
    task({ id: "3", seq: 13, name: "评审", column: "done" }),
    ...Array.from({ length: 12 }, (_, i) => task({ id: `x${i}`, seq: 100 + i, name: `杂项 ${i}`, column: "pool" })),
  ]);

  it("counts each filter", () => expect(boardCounts(tasks)).toEqual({ all: 15, p0: 1, active: 14, doing: 1, done: 1 }));

  it.each([
    ["doing", "", ["1"]],
    ["all", "#12", ["2"]],
    ["all", "13", ["3"]],
    ["all", "WEB", ["1"]],
    ["all", "1/4", ["2"]],
    ["done", "登录", []],
  ] as const)("filter %s with %j keeps %j", (filter, query, ids) => expect(boardPage(tasks, filter, query, 0).rows.map((t) => t.id)).toEqual(ids));

  it("pages by ten and keeps the page inside the range", () => {
    expect(boardPage(tasks, "all", "", 0)).toMatchObject({ pages: 2 });
    expect(boardPage(tasks, "all", "", 0).rows).toHaveLength(10);
    expect(boardPage(tasks, "all", "", 7).rows.map((t) => t.id)).toEqual(["x7", "x8", "x9", "x10", "x11"]);
    expect(boardPage(tasks, "done", "", 3)).toMatchObject({ pages: 1, rows: [{ id: "3" }] });
  });
});

describe("topology links", () => {
  it("draws a hand-off from sender to receiver and its reply back, counted by kind", () => {
    const links = flowLinks([
      { from_name: "a", to_name: "b", status: "replied", created_at: "2026-01-01 01:00:00", completed_at: "2026-01-01 01:05:00" },
      { from_name: "a", to_name: "b", status: "running", created_at: "2026-01-01T01:10:00Z" },
      { from_name: "", to_name: "b", status: "pending", created_at: "" },
    ]);
    expect(links.map((l) => [l.from, l.to, l.kind, new Date(l.at).toISOString()])).toEqual([
      ["a", "b", "dispatch", "2026-01-01T01:00:00.000Z"],
      ["b", "a", "ack", "2026-01-01T01:05:00.000Z"],
      ["a", "b", "dispatch", "2026-01-01T01:10:00.000Z"],
    ]);
    expect(summariseLinks(links)).toEqual([
      { from: "a", to: "b", counts: { dispatch: 2 } },
      { from: "b", to: "a", counts: { ack: 1 } },
    ]);
  });

  it.each([
    ["merge_request", "merge"],
    ["push-branch", "push"],
    ["ack", "ack"],
    ["handoff", "dispatch"],
  ])("feed edge %j is a %s", (kind, expected) => expect(linkKindOf(kind)).toBe(expected));
});

describe("view choice", () => {
  it.each([
    [true, 48, true, false, true],
    [true, 47, true, false, false],
    [false, 60, true, false, false],
    [true, 60, false, false, false],
    [true, 60, true, true, false],
  ])("wide %s, %s members, grouped %s, feed %s: team map %s", (wide, n, grouped, external, expected) => expect(showTeamMap(wide, n, grouped, external)).toBe(expected));

  it("opens big teams without a feed on recent collaboration", () => {
    expect([opensOnRecent(24, false), opensOnRecent(25, false), opensOnRecent(25, true)]).toEqual([false, true, false]);
  });

  it("suggests at most six members by name or alias", () => {
    const members = studioMembers(
      Array.from({ length: 8 }, (_, i) => ({ node_id: `n${i}`, alias: `qa-${i}`, name: i === 0 ? "测试组长" : "" })),
      [],
    );
    expect(searchMembers(members, "QA")).toHaveLength(6);
    expect(searchMembers(members, "组长").map((m) => m.alias)).toEqual(["qa-0"]);
    expect(searchMembers(members, "  ")).toEqual([]);
  });
});

describe("hand-offs between a pair within the recent window", () => {
  const now = Date.UTC(2026, 0, 1, 2, 30);
  const a = { alias: "planner", displayName: "排产员" };
  const b = { alias: "checker", displayName: "质检员" };
  const ev = (from_name: string, to_name: string, created_at: string) => ({ from_name, to_name, created_at });
  it.each([
    ["a to b by alias", ev("planner", "checker", "2026-01-01 02:20:00"), true],
    ["b to a by display name", ev("质检员", "排产员", "2026-01-01T02:29:00Z"), true],
    ["older than fifteen minutes", ev("planner", "checker", "2026-01-01 02:14:59"), false],
    ["with a third member", ev("planner", "other", "2026-01-01 02:20:00"), false],
    ["without a time", ev("planner", "checker", ""), false],
    ["far in the future", ev("planner", "checker", "2026-01-01 02:40:00"), false],
    // Hub times are UTC: read as local time this would be hours off.
    ["with a zone", ev("planner", "checker", "2026-01-01T10:25:00+08:00"), true],
  ])("%s", (_name, event, kept) => {
    expect(pairEvents([event], a, b, now)).toHaveLength(kept ? 1 : 0);
  });
});
