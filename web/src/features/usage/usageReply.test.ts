// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readTokenUsageReply } from "./usageReply";

const asked = { networkId: "net-1", sinceHours: 24 };
const row = (fields: Record<string, unknown> = {}) => ({ node_id: "n1", alias: "bot", input_tokens: 10, output_tokens: 5, ...fields });
const reply = (fields: Record<string, unknown> = {}) => ({ ok: true, network_id: "net-1", since_hours: 24, node_id: "", nodes: [row()], ...fields });

describe("usage reply check", () => {
  it.each<[string, unknown]>([
    ["another period", reply({ since_hours: 168 })],
    ["another network", reply({ network_id: "net-2" })],
    ["ok false", reply({ ok: false })],
    ["a node id nobody asked for", reply({ node_id: "n1" })],
    ["a negative count", reply({ nodes: [row({ input_tokens: -1 })] })],
    ["a fractional count", reply({ nodes: [row({ output_tokens: 1.5 })] })],
    ["a numeric string", reply({ nodes: [row({ input_tokens: "3" })] })],
    ["a null count", reply({ nodes: [row({ cache_read_tokens: null })] })],
    ["a count past the safe range", reply({ nodes: [row({ input_tokens: 2 ** 53 })] })],
    ["a missing input count", reply({ nodes: [{ node_id: "n1", output_tokens: 1 }] })],
    ["a duplicate node id", reply({ nodes: [row(), row()] })],
    ["an empty node id", reply({ nodes: [row({ node_id: "" })] })],
    ["a row of another network", reply({ nodes: [row({ network_id: "net-2" })] })],
    ["nodes not a list", reply({ nodes: {} })],
    ["a bad model row", reply({ by_model: [{ model: "m", input_tokens: -3, output_tokens: 0 }] })],
    ["a bad hourly point", reply({ hourly_24h: [{ hour: "00", input_tokens: 0.5 }] })],
    ["not an object", "nope"],
  ])("refuses %s", (_, value) => {
    expect(readTokenUsageReply(value, asked)).toBeNull();
  });

  it("accepts a reply without ok and without the unasked node id, with defaults for absent counts", () => {
    const read = readTokenUsageReply({ network_id: "net-1", since_hours: "24", nodes: [row({ input_tokens: -0, turns: 1.0 })] }, asked);
    expect(read?.rows).toEqual([{ nodeId: "n1", alias: "bot", counts: { input: 0, output: 5, cache: 0, turns: 1 } }]);
    expect(read?.scoped).toBe(false);
  });

  it("checks the node id when one was asked for, and reads models, series and scope", () => {
    const one = { ...asked, nodeId: "n1" };
    expect(readTokenUsageReply(reply(), one)).toBeNull();
    const read = readTokenUsageReply(
      reply({
        node_id: "n1",
        scope: { level: "scoped", visible_node_count: 1 },
        by_model: [{ model: "m", input_tokens: 1, output_tokens: 2, cache_read_tokens: 3 }],
        hourly_24h: [{ hour: "2027-01-01T08", input_tokens: 4, output_tokens: 6, cache_read_tokens: 100 }],
        daily_30d: [{ date: "2027-01-01", input_tokens: 1, output_tokens: 1, active_nodes: 2 }],
      }),
      one,
    );
    expect(read?.scoped).toBe(true);
    expect(read?.visibleNodeCount).toBe(1);
    expect(read?.byModel).toEqual([{ model: "m", counts: { input: 1, output: 2, cache: 3, turns: 0 } }]);
    // A series total is input plus output; cache reads are not part of it.
    expect(read?.hourly).toEqual([{ key: "2027-01-01T08", total: 10 }]);
    expect(read?.daily).toEqual([{ key: "2027-01-01", total: 2, activeNodes: 2 }]);
  });
});
