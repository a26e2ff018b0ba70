import { beforeAll, describe, expect, it } from "vitest";
import type { NodeConfig } from "#/hub/nodes/config";
import type { ConfigReply } from "#/hub/nodeOps";
import { setLanguagePreference } from "#/i18n/translate";
import { applyScopedConfigFailure, applyScopedConfigReadback, composerModelSwitchUnsupported, IDLE_COMPOSER_CONFIG, isConfigAuthLossError, shouldRefreshComposerConfig } from "./composerConfig";
import { isComposerSwitchUnconfirmed, runComposerSwitch, settleComposerSwitch, type ComposerChange } from "./composerSwitch";
import { claimNodeConfigWrite, type SwitchDeps } from "./modelSwitch";
import { confirmComposerModelSwitch, confirmComposerVariantSwitch } from "./readback";

beforeAll(() => setLanguagePreference("zh"));

describe("composer config state", () => {
  const read = applyScopedConfigReadback(IDLE_COMPOSER_CONFIG, "n1", { node_id: "n1", config_revision: 3, model_effective: " p/a ", modelVariant: "high", opencode_variant_config_capable: true }, 1000);

  it("keeps what the composer shows from a read", () => {
    expect(read).toEqual({
      status: "ready",
      entry: { nodeId: "n1", fetchedAt: 1000, stale: false, config: expect.any(Object), model: "p/a", hasVariantField: true, modelVariant: "high", variantCapable: true },
    });
    expect(applyScopedConfigReadback(IDLE_COMPOSER_CONFIG, "n1", { node_id: "n1", config_revision: 1, variant_capable: true }, 0).entry).toMatchObject({ hasVariantField: false, modelVariant: null, variantCapable: true });
    // A read for another node leaves the state as it was.
    expect(applyScopedConfigReadback(read, "n1", { node_id: "n2", config_revision: 9 }, 2000)).toBe(read);
  });

  it.each([
    ["no entry", IDLE_COMPOSER_CONFIG, "n1", 1000, true],
    ["another node's entry", read, "n2", 1000, true],
    ["fresh", read, "n1", 1000 + 34999, false],
    ["35 s old", read, "n1", 1000 + 35000, true],
    ["marked stale after a failed read", applyScopedConfigFailure(read, new Error("HTTP 502")), "n1", 1001, true],
  ])("refresh when %s", (_name, state, nodeId, now, expected) => {
    expect(shouldRefreshComposerConfig(state, nodeId, now)).toBe(expected);
  });

  it.each([
    ["HTTP 401", true],
    ["HTTP 403", true],
    ["Unauthorized", true],
    ["unauthorised", true],
    ["Forbidden by policy", true],
    ["access denied", true],
    ["token_invalid", true],
    ["invalid_token", true],
    ["HTTP 4010", false],
    ["HTTP 502", false],
    ["timeout", false],
  ])("a failed read %j is a lost sign-in: %s", (text, lost) => {
    expect(isConfigAuthLossError(new Error(text))).toBe(lost);
    expect(applyScopedConfigFailure(read, text)).toMatchObject({ status: lost ? "unauthorized" : "error", entry: { model: "p/a", stale: true } });
  });

  it("reads an auth loss from a status object too", () => {
    expect(isConfigAuthLossError({ status: 401 })).toBe(true);
    expect(applyScopedConfigFailure(IDLE_COMPOSER_CONFIG, { status: 500 })).toEqual({ status: "error", entry: null });
  });
});

describe("confirmComposerModelSwitch", () => {
  it.each([
    ["the requested model running", { model_effective: "p/b" }, "confirmed", undefined],
    ["only the configured model", { model: "p/b" }, "pending", "last_update=applied；节点未回报 model_effective"],
    ["another model running", { model_effective: " p/c " }, "rejected", "model_effective=p/c 与请求 p/b 不一致"],
    ["an empty read-back", {}, "rejected", "节点配置读回为空"],
    ["no read-back", null, "rejected", "节点配置读回为空"],
  ] as const)("%s", (_name, readback, state, detail) => {
    const verdict = confirmComposerModelSwitch("p/b", readback);
    expect([verdict.state, verdict.detail]).toEqual([state, detail]);
  });
});

describe("confirmComposerVariantSwitch", () => {
  it.each([
    ["the requested variant", "high", { modelVariant: "high" }, "confirmed", undefined],
    ["cleared and none reported", null, { modelVariant: null }, "confirmed", undefined],
    ["another variant", "high", { modelVariant: "low" }, "rejected", "modelVariant=low 与请求 high 不一致"],
    ["still set after a clear", null, { modelVariant: "low" }, "rejected", "modelVariant=low 与请求 null 不一致"],
    ["no variant field at all", "high", { config_revision: 2 }, "pending", "last_update=applied；节点未回报 modelVariant"],
    ["an empty read-back", "high", {}, "rejected", "节点配置读回为空"],
  ] as const)("%s", (_name, requested, readback, state, detail) => {
    const verdict = confirmComposerVariantSwitch(requested, readback);
    expect(verdict.state).toBe(state);
    expect(verdict.detail).toBe(detail);
  });
});

const base: NodeConfig = { node_id: "n1", config_revision: 4, model: "p/a", model_effective: "p/a", modelVariant: null };
const applied = (update_id: string) => ({ update_id, status: "applied", terminal: true });

function deps(reply: ConfigReply, reads: Array<Partial<NodeConfig>>) {
  let clock = 0;
  const readAt: number[] = [];
  const patches: unknown[] = [];
  let i = 0;
  const d: SwitchDeps = {
    update: async (request) => {
      patches.push(request.patch);
      return reply;
    },
    poll: {
      read: async () => {
        readAt.push(clock);
        return { ...base, ...reads[Math.min(i++, reads.length - 1)] } as NodeConfig;
      },
      sleep: async (ms) => void (clock += ms),
      now: () => clock,
    },
  };
  return { d, readAt, patches };
}

describe("runComposerSwitch", () => {
  const model: ComposerChange = { kind: "model", model: "p/b" };
  it.each([
    ["confirmed once the node runs the model under our update", model, { ok: true, update_id: "u1" }, [{}, { config_revision: 5, model_effective: "p/b", last_update: applied("u1") }], "confirmed", [0, 350]],
    ["applied without model_effective stays unconfirmed over the hot reads", model, { ok: true, update_id: "u1" }, [{ config_revision: 5, model_effective: null, model: "p/b", last_update: applied("u1") }], "unconfirmed", [0, 350, 1100, 2300, 3800]],
    ["another effective model is a rejection", model, { ok: true, update_id: "u1" }, [{ config_revision: 5, model_effective: "p/c", last_update: applied("u1") }], "rejected", [0]],
    ["the node's refusal", model, { ok: true, update_id: "u1" }, [{ config_revision: 5, last_update: { update_id: "u1", status: "rejected", terminal: true } }], "rejected", [0]],
    ["an uncertain write decided by an advanced revision", model, { ok: false, uncertain: true, error: "HTTP 502" }, [{ config_revision: 5, model_effective: "p/b" }], "confirmed", [0]],
    ["a variant on its retry list", { kind: "variant", model: "p/a", variant: "high" }, { ok: true, update_id: "u2" }, [{}, {}, { config_revision: 5, modelVariant: "high", last_update: applied("u2") }], "confirmed", [300, 1500, 3000]],
    ["an agent on its list", { kind: "agent", agent: "plan" }, { ok: true }, [{ config_revision: 5, agent: "plan" }], "confirmed", [0]],
  ] as const)("%s", async (name, change, reply, reads, kind, at) => {
    const { d, readAt } = deps(reply as ConfigReply, reads as unknown as Array<Partial<NodeConfig>>);
    // A node of its own: an undecided switch holds its node.
    expect((await runComposerSwitch({ nodeId: name, config: { ...base, node_id: name }, change }, d)).kind).toBe(kind);
    expect(readAt).toEqual(at);
  });

  it("names the effective model the node reports instead", async () => {
    const { d } = deps({ ok: true, update_id: "u1" }, [{ config_revision: 5, model_effective: "p/c", last_update: applied("u1") }]);
    const end = await runComposerSwitch({ nodeId: "n1", config: base, change: model }, d);
    expect(end.kind === "rejected" && end.verdict.detail).toBe("model_effective=p/c 与请求 p/b 不一致");
  });

  it.each([
    ["a conflict", { ok: false, conflict: true, error: "revision conflict" }, "conflict"],
    ["a busy turn", { ok: false, error: "variant_busy" }, "busy"],
    ["another refusal", { ok: false, error: "permission_denied" }, "failed"],
  ] as const)("%s ends without reading back", async (_name, reply, kind) => {
    const { d, readAt } = deps(reply as ConfigReply, [{}]);
    expect((await runComposerSwitch({ nodeId: "n1", config: base, change: { kind: "variant", model: "p/a", variant: "high" } }, d)).kind).toBe(kind);
    expect(readAt).toEqual([]);
  });

  it("a node that refuses as unsupported is not offered model switches again", async () => {
    const { d } = deps({ ok: false, error: "unsupported" }, [{}]);
    expect(composerModelSwitchUnsupported("n9")).toBe(false);
    expect((await runComposerSwitch({ nodeId: "n9", config: { ...base, node_id: "n9" }, change: model }, d)).kind).toBe("unsupported");
    expect(composerModelSwitchUnsupported("n9")).toBe(true);
  });

  it("waits for no other write of the node, and clears a variant with the effective model", async () => {
    const release = claimNodeConfigWrite("n1");
    const { d, patches } = deps({ ok: true }, [{}]);
    expect((await runComposerSwitch({ nodeId: "n1", config: base, change: model }, d)).kind).toBe("blocked");
    release?.();
    await runComposerSwitch({ nodeId: "n1", config: base, change: { kind: "variant", model: "p/a", variant: null } }, d);
    expect(patches).toEqual([{ model: "p/a", modelVariant: null }]);
  });
});

describe("an undecided composer switch", () => {
  const change: ComposerChange = { kind: "model", model: "p/b" };
  const undecided = async (nodeId: string) => {
    const { d } = deps({ ok: true, update_id: "u7" }, [{}]);
    expect((await runComposerSwitch({ nodeId, config: { ...base, node_id: nodeId }, change }, d)).kind).toBe("unconfirmed");
    // The five hot reads took 3800 ms of the fake clock.
    return 3800;
  };

  it("holds the node until a later read decides it", async () => {
    const at = await undecided("h1");
    const { d } = deps({ ok: true }, [{}]);
    expect((await runComposerSwitch({ nodeId: "h1", config: { ...base, node_id: "h1" }, change: { kind: "model", model: "p/c" } }, d)).kind).toBe("blocked");
    expect(settleComposerSwitch("h1", { ...base, node_id: "h1" }, at + 1000)?.verdict.state).toBe("pending");
    expect(isComposerSwitchUnconfirmed("h1", at + 1000)).toBe(true);
    const later = { ...base, node_id: "h1", config_revision: 5, model_effective: "p/b", last_update: applied("u7") };
    expect(settleComposerSwitch("h1", later, at + 2000)).toEqual({ change, verdict: { state: "confirmed", reason: "applied" } });
    expect(isComposerSwitchUnconfirmed("h1", at + 2000)).toBe(false);
  });

  it("a later refusal also releases it", async () => {
    const at = await undecided("h2");
    const refused = { ...base, node_id: "h2", config_revision: 5, last_update: { update_id: "u7", status: "failed", terminal: true } };
    expect(settleComposerSwitch("h2", refused, at)?.verdict).toMatchObject({ state: "rejected", reason: "update_failed" });
    expect(isComposerSwitchUnconfirmed("h2", at)).toBe(false);
  });

  it("lets go after a restart's longest wait", async () => {
    const at = await undecided("h3");
    expect(isComposerSwitchUnconfirmed("h3", at + 89999)).toBe(true);
    expect(isComposerSwitchUnconfirmed("h3", at + 90000)).toBe(false);
    expect(settleComposerSwitch("h3", null, at + 90000)).toBeNull();
  });
});
