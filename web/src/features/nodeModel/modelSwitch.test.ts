import { describe, expect, it } from "vitest";
import type { NodeConfig } from "#/hub/nodes/config";
import type { ConfigReply } from "#/hub/nodeOps";
import { recheckAfterTimeout, switchModel, switchVariant, type SwitchDeps } from "./modelSwitch";

const base: NodeConfig = { node_id: "n1", config_revision: 4, model: "p/a", model_effective: "p/a" };

// Scripted read-backs on a fake clock; the last one repeats.
function deps(reply: ConfigReply, reads: Array<Partial<NodeConfig>>) {
  let clock = 0;
  const readAt: number[] = [];
  let i = 0;
  const d: SwitchDeps = {
    update: async () => reply,
    poll: {
      read: async () => {
        readAt.push(clock);
        return { ...base, ...reads[Math.min(i++, reads.length - 1)] } as NodeConfig;
      },
      sleep: async (ms) => {
        clock += ms;
      },
      now: () => clock,
    },
  };
  return { d, readAt };
}

describe("switchModel", () => {
  it("a hot node is confirmed within its quick re-reads", async () => {
    const { d, readAt } = deps({ ok: true, update_id: "u1" }, [{}, { config_revision: 5, model_effective: "p/b" }]);
    expect((await switchModel({ nodeId: "n1", config: base, model: "p/b", hot: true }, d)).kind).toBe("applied");
    expect(readAt).toEqual([300, 600]);
  });

  it("a restarting node is confirmed by the 3 s poll once it runs the model at a new revision", async () => {
    const { d, readAt } = deps({ ok: true }, [{}, {}, { config_revision: 5, model_effective: "p/b" }]);
    expect((await switchModel({ nodeId: "n1", config: base, model: "p/b", hot: false }, d)).kind).toBe("applied");
    expect(readAt).toEqual([3000, 6000, 9000]);
  });

  it("the new model at the same revision keeps a restarting switch waiting until 90 s", async () => {
    const { d, readAt } = deps({ ok: true }, [{ model_effective: "p/b" }]);
    expect((await switchModel({ nodeId: "n1", config: base, model: "p/b", hot: false }, d)).kind).toBe("timeout");
    expect(readAt).toHaveLength(30);
    expect(readAt.at(-1)).toBe(90000);
  });

  it.each([
    ["a conflict", { ok: false, conflict: true, error: "revision conflict" }, "conflict"],
    ["a busy node", { ok: false, error: "variant_busy" }, "busy"],
    ["a refusal", { ok: false, error: "unsupported" }, "failed"],
  ] as const)("%s ends without reading back", async (_name, reply, kind) => {
    const { d, readAt } = deps(reply as ConfigReply, [{}]);
    expect((await switchModel({ nodeId: "n1", config: base, model: "p/b", hot: false }, d)).kind).toBe(kind);
    expect(readAt).toEqual([]);
  });

  it("an unconfirmed write is decided by the read-back, and the node's rejection ends it", async () => {
    const { d } = deps({ ok: false, uncertain: true, error: "HTTP 502" }, [{ config_revision: 5, last_update: { update_id: "x", status: "rejected", terminal: true } }]);
    expect((await switchModel({ nodeId: "n1", config: base, model: "p/b", hot: false }, d)).kind).toBe("rejected");
  });

  it("a hot node's refusal ends the switch at the quick read that shows it", async () => {
    const { d, readAt } = deps({ ok: true, update_id: "u1" }, [{ config_revision: 5, last_update: { update_id: "u1", status: "rejected", terminal: true } }]);
    expect((await switchModel({ nodeId: "n1", config: base, model: "p/b", hot: true }, d)).kind).toBe("rejected");
    expect(readAt).toEqual([300]);
  });

  it("refuses a second write of the same node while one runs", async () => {
    const { d } = deps({ ok: true }, [{}]);
    const first = switchModel({ nodeId: "n1", config: base, model: "p/b", hot: false }, d);
    expect(await switchModel({ nodeId: "n1", config: base, model: "p/c", hot: false }, d)).toEqual({ kind: "busy", pending: true });
    await first;
  });

  it("a variant cleared is confirmed when the node reports none", async () => {
    const { d } = deps({ ok: true }, [{ config_revision: 5, modelVariant: null }]);
    expect((await switchVariant({ nodeId: "n1", config: { ...base, modelVariant: "high" }, model: "p/a", variant: null }, d)).kind).toBe("applied");
  });
});

describe("recheckAfterTimeout", () => {
  it.each([
    ["the model arrived", { config_revision: 4, model_effective: "p/b" }, { kind: "applied" }],
    ["a newer revision without it", { config_revision: 7, model_effective: "p/a" }, { kind: "restart", baseRevision: 7 }],
    ["nothing new", { config_revision: 4, model_effective: "p/a" }, { kind: "still" }],
  ])("%s", (_name, read, expected) => {
    expect(recheckAfterTimeout({ model: "p/b", baseRevision: 4 }, { node_id: "n1", ...read } as NodeConfig)).toEqual(expected);
  });
});
