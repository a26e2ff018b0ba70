// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { HostSupervisorsResult } from "#/hub/nodes/hostSupervisors";
import { attentionNotes, childIndex, classifyDaemons, filterDaemons, heartbeatLabel, sortDaemons } from "./daemonModel";

const d = (id: string, over: Record<string, unknown> = {}) => ({ daemon_node_id: id, name: `daemon-${id}`, online: true, ...over });
const listed = (daemons: unknown[]): HostSupervisorsResult => ({ ok: true, count: daemons.length, listed: true, daemons: daemons as Record<string, unknown>[] });
const none = new Map();

describe("what the daemon reply says", () => {
  it.each([
    ["ok without a daemons array", { ok: true, count: 0, listed: false, daemons: [] } as HostSupervisorsResult, "unsupported"],
    ["an unconfirmed reply", { ok: false, unconfirmed: true, error: "x" } as HostSupervisorsResult, "unsupported"],
    ["a failed read", { ok: false, unconfirmed: false, error: "HTTP 500" } as HostSupervisorsResult, "failed"],
    ["an empty list", listed([]), "missing"],
    ["one daemon", listed([d("a")]), "single"],
    ["two daemons", listed([d("a"), d("b")]), "list"],
  ])("%s", (_name, result, kind) => {
    expect(classifyDaemons(result, none).kind).toBe(kind);
  });
});

describe("daemon rows", () => {
  const nodes = [
    { node_id: "n1", alias: "writer", lifecycle_daemon_node_id: "a", lifecycle_state: "active" },
    { node_id: "n2", alias: "tester", lifecycle_daemon_node_id: "a", lifecycle_state: "start_failed" },
    { node_id: "n3", alias: "alone", lifecycle_state: "active" },
  ];
  const rowOf = (raw: Record<string, unknown>) => {
    const r = classifyDaemons(listed([raw]), childIndex(nodes));
    if (r.kind !== "single") throw new Error(r.kind);
    return r.daemon;
  };

  it.each([
    ["online and allowed", { online: true, can_create_nodes: true }, ["failedChildren"]],
    ["online but blocked", { online: true, can_create_nodes: false }, ["blocked", "failedChildren"]],
    ["offline with an active child", { online: false, can_create_nodes: false }, ["failedChildren", "verifyActive"]],
  ])("notes when %s", (_name, over, keys) => {
    expect(attentionNotes(rowOf(d("a", over))).map((n) => n.key)).toEqual(keys);
  });

  it("prefers the reported alias and last-seen time over the older fields", () => {
    const row = rowOf(d("a", { alias: "build-box", last_seen_at: "2026-01-01T00:00:00Z", last_heartbeat_at: "2025-01-01T00:00:00Z" }));
    expect([row.alias, row.lastSeen, row.children.map((c) => c.alias)]).toEqual(["build-box", "2026-01-01T00:00:00Z", ["writer", "tester"]]);
  });

  it("orders online first, then by name in natural order, and finds a daemon by a child", () => {
    const r = classifyDaemons(listed([d("x", { alias: "node-10" }), d("y", { alias: "node-2", online: false }), d("z", { alias: "Node-1" }), d("a", { alias: "node-3" })]), childIndex(nodes));
    if (r.kind !== "list") throw new Error(r.kind);
    expect(sortDaemons(r.daemons).map((row) => row.alias)).toEqual(["Node-1", "node-3", "node-10", "node-2"]);
    expect(filterDaemons(r.daemons, "TESTER").map((row) => row.alias)).toEqual(["node-3"]);
  });

  it.each([
    ["", "offline", ["node-2"]],
    ["node", "online", ["Node-1", "node-3", "node-10"]],
    ["TESTER", "offline", []],
    ["", null, ["Node-1", "node-3", "node-10", "node-2"]],
  ] as const)("search %j within the %s state keeps %j", (query, state, aliases) => {
    const r = classifyDaemons(listed([d("x", { alias: "node-10" }), d("y", { alias: "node-2", online: false }), d("z", { alias: "Node-1" }), d("a", { alias: "node-3" })]), childIndex(nodes));
    if (r.kind !== "list") throw new Error(r.kind);
    expect(filterDaemons(r.daemons, query, state).map((row) => row.alias)).toEqual(aliases);
  });
});

describe("heartbeat labels", () => {
  const now = Date.parse("2026-01-01T12:00:00Z");
  const at = (ms: number) => new Date(now - ms).toISOString();
  it.each([
    [null, "unknown"],
    ["yesterday-ish", "unknown"],
    [at(-30000), "now"],
    [at(-61000), "unknown"],
    [at(59000), "now"],
    [at(5 * 60000), "minutes"],
    [at(3 * 3600000), "hours"],
    [at(2 * 86400000), "days"],
  ])("%s", (when, key) => {
    expect(heartbeatLabel(when, now).key).toBe(key);
  });
});
