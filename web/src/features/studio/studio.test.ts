// @vitest-environment node
import { afterAll, describe, expect, it } from "vitest";
import type { Task } from "#/hub/requirements/rows";
import { EMPTY_SNAPSHOT, memberStatusOf, parseStudioWallTime, reduceStudioSnapshot, studioLayout, studioMembers, studioMetrics, studioTasks, taskProgress, type StudioPart } from "./studioModel";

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
});
