// @vitest-environment node
import { describe, expect, it } from "vitest";
import { indexNetworks, mergeUsageIndex, replyHasBothWindows, resolveSessionTokenUsage, usageIndexKey, type IndexRow } from "./usageIndex";

const counts = (input: number) => ({ input_tokens: input, output_tokens: 0 });

describe("index networks and key", () => {
  it("trims, drops repeats and blanks, keeps twelve, and falls back to the empty network", () => {
    const many = Array.from({ length: 13 }, (_, i) => `n${i}`);
    expect(indexNetworks(" a ", ["a", "", "b", "  "])).toEqual(["a", "b"]);
    expect(indexNetworks(undefined, many)).toHaveLength(12);
    expect(indexNetworks(undefined, [])).toEqual([""]);
  });

  it("keys by server without trailing slashes, the token's last twelve characters and the network", () => {
    expect(usageIndexKey("http://hub//", "secret-0123456789ab", "net")).toBe("http://hub|0123456789ab|net");
  });
});

describe("index merge", () => {
  it("reads top-level windows as lists or objects with their own network", () => {
    const reply = { windows: { h24: [{ node_id: "n1", alias: "a", ...counts(5) }], d7: { network_id: "net-b", nodes: [{ node_id: "n2", ...counts(7) }] } } };
    const rows = mergeUsageIndex([], reply, "net-a", "h24");
    expect(rows.map((r) => [r.networkId, r.nodeId, r.h24?.input ?? null, r.d7?.input ?? null])).toEqual([
      ["net-a", "n1", 5, null],
      ["net-b", "n2", null, 7],
    ]);
    expect(replyHasBothWindows(reply)).toBe(true);
  });

  it("takes node rows' own windows, or their counts as the window asked for", () => {
    const withOwn = { nodes: [{ node_id: "n1", windows: { h24: counts(1), d7: counts(9) } }] };
    expect(replyHasBothWindows(withOwn)).toBe(true);
    expect(mergeUsageIndex([], withOwn, "net", "h24")[0]).toMatchObject({ h24: { input: 1 }, d7: { input: 9 } });
    const plain = { nodes: [{ node_id: "n1", ...counts(4) }] };
    expect(replyHasBothWindows(plain)).toBe(false);
    expect(mergeUsageIndex([], plain, "net", "d7")[0]).toMatchObject({ h24: null, d7: { input: 4 } });
  });

  it("lets a newer window replace the older, an alias row take a node id, and drops rows left without windows", () => {
    let rows = mergeUsageIndex([], { nodes: [{ alias: "bot", ...counts(1) }] }, "net", "h24");
    rows = mergeUsageIndex(rows, { nodes: [{ alias: "bot", node_id: "n9", ...counts(2) }] }, "net", "h24");
    expect(rows).toEqual([expect.objectContaining({ nodeId: "n9", alias: "bot", h24: expect.objectContaining({ input: 2 }) })]);
    rows = mergeUsageIndex(rows, { nodes: [{ node_id: "n9", input_tokens: 0, output_tokens: 0 }] }, "net", "h24");
    expect(rows).toEqual([]);
  });
});

describe("index lookup", () => {
  const row = (networkId: string, nodeId: string, alias: string): IndexRow => ({ networkId, nodeId, alias, h24: null, d7: null });
  const index = [row("net-a", "n1", "writer"), row("net-a", "n2", "twin"), row("net-a", "n3", "twin"), row("", "", "loner"), row("net-b", "n4", "writer")];
  it.each([
    ["network and node id", { networkId: "net-a", nodeId: "n1" }, "n1"],
    ["node id of another network", { networkId: "net-a", nodeId: "n4" }, null],
    ["unique alias in the network", { networkId: "net-b", alias: "writer" }, "n4"],
    ["ambiguous alias", { networkId: "net-a", alias: "twin" }, null],
    ["alias with a disagreeing node id", { networkId: "net-a", nodeId: "n7", alias: "writer" }, null],
    ["alias row without a network", { networkId: "net-a", alias: "loner" }, ""],
    ["node id without a network", { nodeId: "n4" }, "n4"],
    ["alias without a network over two networks", { alias: "loner" }, null],
  ])("%s", (_, subject, expected) => {
    const found = resolveSessionTokenUsage(index, subject);
    expect(found ? found.nodeId : null).toBe(expected);
  });

  it("finds a unique alias without a network when the index covers one network", () => {
    expect(resolveSessionTokenUsage([row("net-a", "n1", "writer")], { alias: "writer" })?.nodeId).toBe("n1");
  });
});
