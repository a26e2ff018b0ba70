// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { MoveResult } from "#/hub/org/departments";
import { bulkCandidates, placeInTurn } from "./bulkPlace";
import type { PlacedAgent } from "./placement";

const agent = (nodeId: string, departmentId: string | null, demo = false): PlacedAgent => ({
  nodeId,
  alias: nodeId,
  ownerUserId: null,
  ownerName: "",
  sourceDepartmentId: null,
  departmentId,
  demo,
  duplicateNodeIds: [],
});

describe("bulk placement", () => {
  it("takes only agents that are unassigned and not waiting for a save", () => {
    expect(bulkCandidates([agent("a", null), agent("b", "eng"), agent("c", null, true), agent("d", null)])).toEqual(["a", "d"]);
  });

  it("saves one after another, keeps going after a failure, and counts both", async () => {
    const log: string[] = [];
    let open = 0;
    const move = async (id: string): Promise<MoveResult> => {
      open += 1;
      expect(open).toBe(1);
      log.push(`start ${id}`);
      await new Promise((r) => setTimeout(r, 1));
      log.push(`end ${id}`);
      open -= 1;
      return id === "b" ? { ok: false, reason: "forbidden" } : { ok: true };
    };
    const progress: number[] = [];
    const outcome = await placeInTurn(["a", "b", "c"], move, (n) => progress.push(n));
    expect(log).toEqual(["start a", "end a", "start b", "end b", "start c", "end c"]);
    expect(outcome).toEqual({ ok: 2, fail: 1, failures: [{ nodeId: "b", result: { ok: false, reason: "forbidden" } }] });
    expect(progress).toEqual([1, 2, 3]);
  });

  it("stops sending once the view is gone", async () => {
    const controller = new AbortController();
    const sent: string[] = [];
    const outcome = await placeInTurn(
      ["a", "b"],
      async (id) => {
        sent.push(id);
        controller.abort();
        return { ok: true };
      },
      undefined,
      controller.signal,
    );
    expect(sent).toEqual(["a"]);
    expect(outcome.ok).toBe(1);
  });
});
