import { describe, expect, it } from "vitest";
import { EXECUTION_EXPIRY_MS, ExecutionKeeper, type KeeperClock, type KeeperScope } from "./keeper";
import { readExecution, type ExecutionCounts } from "./readExecution";
import { scopeExecution, scopeToNode } from "./scope";
import { busyNodes } from "./busyNodes";
import { executionWake, StartedTasks, STARTED_MEMORY } from "./wake";

const node = (alias: string, node_id: string | null, executing: number, queued = 0, waiting = 0) => ({ alias, node_id, executing, queued, waiting });

function body(nodes: ReturnType<typeof node>[], over: Record<string, unknown> = {}) {
  const sum = (f: "executing" | "queued" | "waiting") => nodes.reduce((n, x) => n + x[f], 0);
  return { version: 1, network_id: "net", target: "ada", nodes, executing: sum("executing"), queued: sum("queued"), waiting: sum("waiting"), partial: false, restricted: false, ...over };
}

const ada = [node("ada", "n1", 2, 1, 0), node("ada", "n2", 0, 0, 3)];

describe("readExecution", () => {
  const cases: Array<[string, unknown, boolean]> = [
    ["consistent counts", body(ada), true],
    ["version 2", body(ada, { version: 2 }), false],
    ["another network", body(ada, { network_id: "other" }), false],
    ["another target", body(ada, { target: "bob" }), false],
    ["target missing", Object.fromEntries(Object.entries(body(ada)).filter(([k]) => k !== "target")), false],
    ["totals one above the sums", body(ada, { executing: 3 }), false],
    ["waiting one below the sums", body(ada, { waiting: 2 }), false],
    ["a count of 4096", body([node("ada", "n1", 4096)]), true],
    ["a count of 4097", body([node("ada", "n1", 4097)], { executing: 4097 }), false],
    ["a fraction", body([node("ada", "n1", 1.5)], { executing: 1.5 }), false],
    ["a negative count", body([node("ada", "n1", -1)], { executing: -1 }), false],
    ["the same pair twice", body([node("ada", "n1", 1), node("ada", "n1", 1)]), false],
    ["one alias on two nodes", body(ada), true],
    ["a node of another alias", body([node("bob", "n3", 1)]), false],
    ["a blank node id", body([node("ada", "  ", 1)]), false],
    ["a null node id", body([node("ada", null, 1)]), true],
    ["an empty alias", body([node("", "n1", 1)], { target: null }), false],
    ["partial not a boolean", body(ada, { partial: "yes" }), false],
    ["nodes not an array", body(ada, { nodes: {} }), false],
    ["not an object", "counts", false],
  ];
  it.each(cases)("%s", (_, value, accepted) => {
    expect(readExecution(value, { networkId: "net", target: "ada" }, 5) !== null).toBe(accepted);
  });

  it("accepts any alias for the whole network and keeps the flags", () => {
    const counts = readExecution(body([node("ada", "n1", 1), node("bob", null, 0, 2)], { target: null, partial: true }), { networkId: "net", target: null }, 7);
    expect(counts).toMatchObject({ target: null, executing: 1, queued: 2, partial: true, observedAt: 7 });
    expect(counts?.nodes.map((n) => n.nodeId)).toEqual(["n1", null]);
  });
});

describe("scoping", () => {
  const whole = readExecution(body([node("ada", "n1", 2), node("bob", "n2", 1, 4), node("eve", null, 5)], { target: null }), { networkId: "net", target: null }, 0) as ExecutionCounts;
  const cases: Array<[string, Parameters<typeof scopeExecution>[1], number, number]> = [
    ["no member list keeps everything", null, 8, 4],
    ["matched by node id", [{ alias: "renamed", nodeId: "n1" }], 2, 0],
    ["an alias does not match a node that has an id", [{ alias: "bob", nodeId: "n9" }], 0, 0],
    ["a node without id is matched by alias", [{ alias: "eve", nodeId: null }], 5, 0],
    ["an empty team counts nothing", [], 0, 0],
  ];
  it.each(cases)("%s", (_, members, executing, queued) => {
    expect(scopeExecution(whole, members)).toMatchObject({ executing, queued });
  });

  it("narrows to one node", () => {
    expect(scopeToNode(whole, "n2")).toMatchObject({ executing: 1, queued: 4, nodes: [{ alias: "bob" }] });
    expect(scopeToNode(whole, null)).toBe(whole);
  });
});

describe("executionWake", () => {
  const cases: Array<[string, Record<string, unknown>, string | null, boolean]> = [
    ["a reply from the agent", { type: "new_reply", from: "ada", to: "me" }, "ada", true],
    ["a reply to another agent", { type: "new_reply", from: "bob", to: "me" }, "ada", false],
    ["a cancellation without sender", { type: "task_cancelled", to: "bob" }, "ada", true],
    ["a failure towards the agent", { type: "task_failed", from: "me", to: "ada" }, "ada", true],
    ["any ending for the whole network", { type: "new_reply", from: "bob" }, null, true],
    ["a new task to the agent", { type: "new_task", to: "ada" }, "ada", true],
    ["a new task from the agent", { type: "task_created", from: "ada", to: "bob" }, "ada", false],
    ["a stage with a queue receipt", { type: "task_stage", to: "ada", task_id: "t", queue: { version: 1 } }, "ada", true],
    ["a stage that only starts", { type: "task_stage", to: "ada", task_id: "t", stage: "starting" }, "ada", false],
    ["a stage that shows work", { type: "task_stage", to: "ada", task_id: "t", stage: "Thinking" }, "ada", true],
    ["a consumed stage", { type: "task_stage", to: "ada", task_id: "t", consumed_at: "2026-01-01 10:00:00" }, "ada", true],
    ["a stage of another agent", { type: "task_stage", to: "bob", task_id: "t", stage: "tool" }, "ada", false],
    ["an unrelated event", { type: "presence", to: "ada" }, "ada", false],
  ];
  it.each(cases)("%s", (_, event, alias, wakes) => {
    expect(executionWake(event, alias, new StartedTasks())).toBe(wakes);
  });

  it("wakes once per started task until the task ends", () => {
    const started = new StartedTasks();
    const stage = { type: "task_stage", to: "ada", task_id: "t", stage: "tool" };
    expect([executionWake(stage, "ada", started), executionWake(stage, "ada", started)]).toEqual([true, false]);
    executionWake({ type: "new_reply", from: "ada", task_id: "t" }, "ada", started);
    expect(executionWake(stage, "ada", started)).toBe(true);
  });

  it("forgets the oldest started task beyond its memory", () => {
    const started = new StartedTasks();
    for (let i = 0; i <= STARTED_MEMORY; i++) started.add(`t${i}`);
    expect([started.size, started.has("t0"), started.has("t1"), started.has(`t${STARTED_MEMORY}`)]).toEqual([STARTED_MEMORY, false, true, true]);
  });
});

class FakeClock implements KeeperClock {
  t = 0;
  private timers: Array<{ at: number; fn: () => void; id: number }> = [];
  private ids = 0;
  now = () => this.t;
  setTimeout = (fn: () => void, ms: number) => {
    const id = ++this.ids;
    this.timers.push({ at: this.t + ms, fn, id });
    return id;
  };
  clearTimeout = (id: unknown) => {
    this.timers = this.timers.filter((x) => x.id !== id);
  };
  async advance(ms: number) {
    const end = this.t + ms;
    for (;;) {
      await flush();
      this.timers.sort((a, b) => a.at - b.at);
      const next = this.timers[0];
      if (!next || next.at > end) break;
      this.timers.shift();
      this.t = next.at;
      next.fn();
      await flush();
    }
    this.t = end;
    await flush();
  }
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

function setup() {
  const clock = new FakeClock();
  const reads: Array<{ at: number; resolve(v: unknown): void; reject(e: unknown): void }> = [];
  const keeper = new ExecutionKeeper(
    () =>
      new Promise((resolve, reject) => {
        reads.push({ at: clock.t, resolve, reject });
      }),
    clock,
  );
  const scope: KeeperScope = { key: "a", active: true, networkId: "net", target: "ada" };
  keeper.setScope(scope);
  return { clock, reads, keeper, scope };
}

describe("ExecutionKeeper", () => {
  it("drops a read whose ticket is older than the counts shown", () => {
    const { keeper } = setup();
    const older = keeper.ticket();
    const newer = keeper.ticket();
    keeper.apply(newer, body([node("ada", "n1", 2)]));
    keeper.apply(older, body([node("ada", "n1", 9)]));
    expect(keeper.snapshot()?.executing).toBe(2);
  });

  it("drops a read started under another scope or while inactive", () => {
    const { keeper, scope } = setup();
    const before = keeper.ticket();
    keeper.setScope({ ...scope, key: "b" });
    keeper.apply(before, body(ada));
    expect(keeper.snapshot()).toBeNull();
    keeper.setScope({ ...scope, key: "c", active: false });
    keeper.apply(keeper.ticket(), body(ada));
    expect(keeper.snapshot()).toBeNull();
  });

  it("takes counts down when a read fails or the reply does not add up", () => {
    const { keeper } = setup();
    keeper.apply(keeper.ticket(), body(ada));
    keeper.apply(keeper.ticket(), null);
    expect(keeper.snapshot()).toBeNull();
    keeper.apply(keeper.ticket(), body(ada));
    keeper.apply(keeper.ticket(), body(ada, { executing: 0 }));
    expect(keeper.snapshot()).toBeNull();
  });

  it("lets counts expire 45 s after the last application", async () => {
    const { keeper, clock } = setup();
    keeper.apply(keeper.ticket(), body(ada));
    await clock.advance(EXECUTION_EXPIRY_MS - 1000);
    keeper.apply(keeper.ticket(), body(ada));
    await clock.advance(EXECUTION_EXPIRY_MS - 1);
    expect(keeper.snapshot()).not.toBeNull();
    await clock.advance(1);
    expect(keeper.snapshot()).toBeNull();
  });

  it("spaces counts-only reads 150 ms after a wake and 1 s after the previous start", async () => {
    const { keeper, clock, reads } = setup();
    keeper.wake();
    keeper.wake();
    await clock.advance(149);
    expect(reads).toHaveLength(0);
    await clock.advance(1);
    expect(reads.map((r) => r.at)).toEqual([150]);
    reads[0].resolve(body(ada));
    await flush();
    expect(keeper.snapshot()?.executing).toBe(2);
    await clock.advance(100);
    keeper.wake();
    await clock.advance(2000);
    expect(reads.map((r) => r.at)).toEqual([150, 1150]);
  });

  it("runs exactly one more read for any wakes during a read", async () => {
    const { keeper, clock, reads } = setup();
    keeper.wake();
    await clock.advance(150);
    keeper.event({ type: "new_reply", from: "ada" });
    keeper.event({ type: "new_task", to: "ada" });
    reads[0].resolve(body(ada));
    await clock.advance(5000);
    expect(reads).toHaveLength(2);
    reads[1].reject(new Error("offline"));
    await clock.advance(5000);
    expect([reads.length, keeper.snapshot()]).toEqual([2, null]);
  });

  it("ignores events while inactive", async () => {
    const { keeper, clock, reads, scope } = setup();
    keeper.setScope({ ...scope, key: "off", active: false });
    keeper.event({ type: "new_task", to: "ada" });
    await clock.advance(5000);
    expect(reads).toHaveLength(0);
  });
});

describe("busyNodes", () => {
  it("lists only nodes at work, the busiest first, ties by alias", () => {
    const counts = readExecution(body([node("zed", "n1", 1), node("ann", "n2", 3), node("bob", "n3", 1), node("eve", "n4", 0, 5)], { target: null }), { networkId: "net", target: null }, 0) as ExecutionCounts;
    expect(busyNodes(counts).map((n) => n.alias)).toEqual(["ann", "bob", "zed"]);
  });
});
