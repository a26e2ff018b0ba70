import { describe, expect, it, vi } from "vitest";
import { RequirementsHubError } from "#/hub/requirements/errors";
import type { RequirementPatch } from "#/hub/requirements/patch";
import { readRequirementRow, type Task } from "#/hub/requirements/rows";
import { TaskBoardStore } from "./boardStore";
import { BoardWrites } from "./writes";

const row = (id: string, fields: Record<string, unknown> = {}): Task => readRequirementRow({ id, name: id, createdAt: "2026-01-01T00:00:00Z", column: "pool", priority: "normal", ...fields })!;

function harness(initial: Task[]) {
  const store = new TaskBoardStore();
  store.enterScope("s");
  store.patch("s", { items: initial });
  const calls: Array<{ patch: RequirementPatch; resolve(t: Task): void; reject(e: unknown): void }> = [];
  const updateRequirementOnHub = (_cfg: unknown, _id: string, patch: RequirementPatch) =>
    new Promise<Task>((resolve, reject) => {
      calls.push({ patch, resolve, reject });
    });
  const changed = vi.fn();
  const writes = new BoardWrites({ serverUrl: "http://hub", token: "t", networkId: "n" }, "s", {
    store,
    client: { updateRequirementOnHub, moveRequirementOnHub: vi.fn(), createRequirementOnHub: vi.fn(), setRequirementArchivedOnHub: vi.fn() },
    changed,
  });
  const task = (id: string) => store.get().items.find((t) => t.id === id)!;
  return { store, writes, calls, changed, task };
}

describe("field patches", () => {
  it("an earlier answer arriving after a later one does not undo it", async () => {
    const h = harness([row("a")]);
    const first = h.writes.patch("a", { name: "renamed" });
    const second = h.writes.patch("a", { priority: "high" });
    await vi.waitFor(() => expect(h.calls).toHaveLength(2));
    h.calls[1].resolve(row("a", { name: "renamed", priority: "high" }));
    await second;
    h.calls[0].resolve(row("a", { name: "renamed" }));
    expect((await first).ok).toBe(true);
    expect([h.task("a").name, h.task("a").priority]).toEqual(["renamed", "high"]);
    expect(h.changed).toHaveBeenCalledTimes(2);
  });

  it("a refusal keeps the task and comes back as the Hub's message with its status", async () => {
    const h = harness([row("a")]);
    const sent = h.writes.patch("a", { owner: { kind: "user", id: "u9" } });
    await vi.waitFor(() => expect(h.calls).toHaveLength(1));
    h.calls[0].reject(new RequirementsHubError("这个负责人已不在当前网络", 400));
    expect(await sent).toEqual({ ok: false, error: { text: "这个负责人已不在当前网络" }, status: 400 });
    expect(h.task("a").owner).toBeUndefined();
    expect(h.changed).not.toHaveBeenCalled();
  });

  it.each([
    ["a read-only task refuses any field", { readOnly: true, editFields: [] }, { name: "x" }, false],
    ["a participant allowed the checklist may send it alone", { readOnly: true, editFields: ["checklist"] }, { checklist: [] }, true],
    ["but not with another field", { readOnly: true, editFields: ["checklist"] }, { checklist: [], name: "x" }, false],
  ] as const)("%s", async (_l, access, patch, sends) => {
    const h = harness([{ ...row("a"), ...access, editFields: [...access.editFields] }]);
    const sent = h.writes.patch("a", patch as RequirementPatch);
    if (sends) {
      await vi.waitFor(() => expect(h.calls).toHaveLength(1));
      h.calls[0].resolve(row("a"));
    }
    expect((await sent).ok).toBe(sends);
    expect(h.calls).toHaveLength(sends ? 1 : 0);
  });
});
