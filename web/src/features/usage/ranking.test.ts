// @vitest-environment node
import { describe, expect, it } from "vitest";
import { buildRanking, visibleRows } from "./ranking";

const counts = (input: number, output = 0, cache = 0) => ({ input, output, cache, turns: 1 });
const reported = [
  { nodeId: "n-b", alias: "beta", counts: counts(100, 0, 50) },
  { nodeId: "n-a", alias: "alpha", counts: counts(100, 50) },
  { nodeId: "n-c", alias: "gamma", counts: counts(10) },
];
const directory = [
  { node_id: "n-a", alias: "alpha", display_name: "Alpha" },
  { node_id: "n-b", alias: "beta", display_name: "Beta" },
  { node_id: "n-d", alias: "delta", display_name: "" },
  { node_id: "n-c", alias: "gamma" },
];

describe("usage ranking", () => {
  it("ranks reported rows by total with cache reads, ties by name, and lists missing nodes unranked", () => {
    const ranking = buildRanking(reported, directory);
    expect(ranking.rows.map((r) => [r.id, r.rank, r.counts?.total ?? null])).toEqual([
      ["n-a", 1, 150],
      ["n-b", 2, 150],
      ["n-c", 3, 10],
      ["n-d", null, null],
    ]);
    expect(ranking.total).toEqual({ input: 210, output: 50, cache: 50, turns: 3, total: 310 });
    expect(ranking.reported).toBe(3);
  });

  it("lists only reported rows when the node list is missing, and nothing for a scoped viewer without nodes", () => {
    expect(buildRanking(reported, null).rows.map((r) => r.id)).toEqual(["n-a", "n-b", "n-c"]);
    expect(buildRanking(reported, null).rows[0].name).toBe("");
    expect(buildRanking(reported, directory, false)).toMatchObject({ rows: [], reported: 0, total: { total: 0 } });
  });

  it("filters, searches and reverses with missing rows kept last", () => {
    const rows = buildRanking(reported, directory).rows;
    const ids = (list: { id: string }[]) => list.map((r) => r.id);
    expect(ids(visibleRows(rows, "all", "", true))).toEqual(["n-c", "n-b", "n-a", "n-d"]);
    expect(ids(visibleRows(rows, "missing", "", false))).toEqual(["n-d"]);
    expect(ids(visibleRows(rows, "reported", "", false))).toEqual(["n-a", "n-b", "n-c"]);
    expect(ids(visibleRows(rows, "all", "  ALPH ", false))).toEqual(["n-a"]);
    expect(ids(visibleRows(rows, "all", "n-d", false))).toEqual(["n-d"]);
  });
});
