import { describe, expect, it, vi } from "vitest";
import { MemoryStore } from "#/platform/storage";
import { legacyKey, migrateLocalRequirements, readLegacyTasks, underMigrationLock, writeLegacyTasks } from "./legacy";
import { readRequirementRow, type Task } from "./rows";

const CFG = { serverUrl: "http://hub", token: "t", networkId: "net", profileId: "p1" };
const task = (id: string): Task => readRequirementRow({ id, name: `task ${id}`, createdAt: "2026-01-01T00:00:00Z", column: "doing" })!;

describe("the legacy board", () => {
  it("is keyed by profile, else user name, else local", () => {
    expect([legacyKey({ profileId: "p", username: "u" }), legacyKey({ username: "u" }), legacyKey({})]).toEqual([
      "ravo_requirements_v1:p",
      "ravo_requirements_v1:u",
      "ravo_requirements_v1:local",
    ]);
  });

  it("migrates every task with its local id as client id, rewriting the list after each success", async () => {
    const store = new MemoryStore();
    const key = legacyKey(CFG);
    writeLegacyTasks(key, [task("a"), task("b"), task("c")], store);
    const bodies: Array<Record<string, unknown>> = [];
    const create = vi.fn(async (_cfg: unknown, body: Record<string, unknown>) => {
      bodies.push(body);
      if (body.client_id === "b") throw new Error("HTTP 500");
      return task(String(body.client_id));
    });
    const io = { read: () => readLegacyTasks(key, store), write: (t: Task[]) => writeLegacyTasks(key, t, store) };
    expect(await migrateLocalRequirements(CFG, io, create)).toEqual({ migrated: 2, left: 1 });
    expect(bodies.map((b) => [b.client_id, b.column, b.network_id])).toEqual([
      ["a", "doing", "net"],
      ["b", "doing", "net"],
      ["c", "doing", "net"],
    ]);
    expect(readLegacyTasks(key, store).map((t) => t.id)).toEqual(["b"]);
  });

  it("falls back to memory without local storage", () => {
    writeLegacyTasks("ravo_requirements_v1:mem", [task("m")], null);
    expect(readLegacyTasks("ravo_requirements_v1:mem", null).map((t) => t.id)).toEqual(["m"]);
  });
});

describe("the migration lock", () => {
  it("lets one of two windows migrate at a time", async () => {
    let held = false;
    const locks = {
      request: async (_name: string, _o: { ifAvailable: boolean }, run: (lock: unknown) => Promise<unknown>) => {
        if (held) return run(null);
        held = true;
        try {
          return await run({});
        } finally {
          held = false;
        }
      },
    };
    let release!: () => void;
    const slow = new Promise<void>((r) => (release = r));
    const runs: string[] = [];
    const first = underMigrationLock("p1", async () => {
      runs.push("first");
      await slow;
    }, { locks, windowLabel: "main" });
    const second = await underMigrationLock("p1", async () => void runs.push("second"), { locks, windowLabel: "workspace-1" });
    release();
    expect([await first, second, runs]).toEqual([true, false, ["first"]]);
  });

  it.each([
    ["main", true],
    ["workspace-1", false],
  ])("without Web Locks the %s window migrates: %s", async (label, expected) => {
    expect(await underMigrationLock("p1", async () => {}, { locks: null, windowLabel: label })).toBe(expected);
  });
});
