import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { MemoryStore } from "#/platform/storage";
import { CATALOG_CACHE_KEY, ScopedCache, cleanCatalogSnapshot, scopedCatalogKey, type CatalogSnapshot } from "./catalogCache";
import { ConfigPollRunner } from "./configPoll";
import { codexEffortsForModel, parseCodexModelEfforts } from "./codexEfforts";
import { resolveNodeHotConfig } from "./hotConfig";
import { codexModelChoices, modelChangeDiag, validateModelId, variantAfterModelSwitch } from "./modelChoices";
import { paletteVariantChoices, paletteView, paletteModelsFromIds } from "./palette";
import { codexChangeStatus, evaluateModelWriteReadback, evaluateVariantWriteReadback } from "./readback";

beforeAll(() => setLanguagePreference("zh"));

const applied = (update_id: string) => ({ update_id, status: "applied", terminal: true });

describe("model write read-back", () => {
  const base = { baseRevision: 4, model: "p/b" };
  it.each([
    ["no read yet", { ...base }, null, "pending", "no_readback"],
    ["same revision, no update id", { ...base }, { config_revision: 4, model_effective: "p/b" }, "pending", "awaiting_revision_advance"],
    ["advanced, effective model", { ...base }, { config_revision: 5, model_effective: "p/b" }, "confirmed", "applied"],
    ["advanced, configured model when none effective", { ...base }, { config_revision: 5, model: "p/b" }, "confirmed", "applied"],
    ["advanced, still the old model", { ...base }, { config_revision: 5, model_effective: "p/a" }, "pending", "awaiting_model"],
    ["advanced, node rejected", { ...base }, { config_revision: 5, model_effective: "p/a", last_update: { update_id: "u0", status: "rejected" } }, "rejected", "update_rejected"],
    ["another update's record", { ...base, updateId: "u1" }, { config_revision: 5, model_effective: "p/b", last_update: applied("u0") }, "pending", "update_id_mismatch"],
    ["our update timed out", { ...base, updateId: "u1" }, { config_revision: 5, last_update: { update_id: "u1", status: "timeout" } }, "rejected", "update_timeout"],
    ["our update failed", { ...base, updateId: "u1" }, { config_revision: 5, last_update: { update_id: "u1", status: "failed" } }, "rejected", "update_failed"],
    ["applied but not terminal", { ...base, updateId: "u1" }, { config_revision: 5, model_effective: "p/b", last_update: { update_id: "u1", status: "applied", terminal: false } }, "pending", "awaiting_apply"],
    ["applied and terminal", { ...base, updateId: "u1" }, { config_revision: 5, model_effective: "p/b", last_update: applied("u1") }, "confirmed", "applied"],
    ["applied without model_effective (required)", { ...base, updateId: "u1", requireEffective: true }, { config_revision: 5, model: "p/b", last_update: applied("u1") }, "pending", "acknowledged_without_effective"],
    ["another effective model (required)", { ...base, updateId: "u1", requireEffective: true }, { config_revision: 5, model_effective: "p/c", last_update: applied("u1") }, "rejected", "effective_model_mismatch"],
  ] as const)("%s", (_name, request, readback, state, reason) => {
    expect(evaluateModelWriteReadback(request, readback)).toMatchObject({ state, reason });
  });

  it("names the mismatch in the node's own words", () => {
    expect(evaluateModelWriteReadback({ ...base, updateId: "u1", requireEffective: true }, { config_revision: 5, model_effective: "p/c", last_update: applied("u1") }).detail).toBe("model_effective=p/c 与请求 p/b 不一致");
  });

  it.each([
    ["variant kept after apply", { modelVariant: "high" }, "confirmed", "applied"],
    ["another variant after apply", { modelVariant: "low" }, "rejected", "variant_mismatch_after_apply"],
  ])("%s", (_name, extra, state, reason) => {
    expect(evaluateVariantWriteReadback({ baseRevision: 1, updateId: "u", variant: "high" }, { config_revision: 2, last_update: applied("u"), ...extra })).toMatchObject({ state, reason });
  });

  it.each([
    ["another node's config", { node_id: "n2", config_revision: 9 }, "pending", "awaiting_readback"],
    ["a newer finished update replaced ours", { node_id: "n1", config_revision: 9, last_update: applied("u9") }, "rejected", "superseded"],
    ["ours applied with the effort", { node_id: "n1", config_revision: 9, flags: { modelReasoningEffort: "HIGH" }, last_update: applied("u1") }, "confirmed", "applied"],
    ["ours rejected", { node_id: "n1", config_revision: 9, last_update: { update_id: "u1", status: "rejected" } }, "rejected", "update_rejected"],
  ] as const)("codex change: %s", (_name, readback, state, reason) => {
    expect(codexChangeStatus({ nodeId: "n1", baseRevision: 8, updateId: "u1", effort: "high", hot: false }, readback)).toMatchObject({ state, reason });
  });
});

describe("catalogue cache", () => {
  const cfg = { profileId: "p", serverUrl: "http://hub.test//", networkId: "net" };
  const snap = (n: number, pad = 0): CatalogSnapshot => ({ providers: [{ id: "p" }], models: [{ providerId: "p", id: `m${n}`, ...(pad ? { name: "x".repeat(pad) } : {}) }] });
  const make = () => {
    const store = new MemoryStore();
    return { store, cache: new ScopedCache({ storageKey: CATALOG_CACHE_KEY, maxChars: 180000, ignoreAbove: 360000, clean: cleanCatalogSnapshot, store: () => store }) };
  };

  it("keys by scope without the token and without the trailing slash", () => {
    expect(scopedCatalogKey(cfg, "n1", "OpenCode-CLI", "2.5.0")).toBe("p|http://hub.test|net|n1|opencode-cli|2.5.0");
  });

  it("evicts the least recently used memory entry at the 49th", () => {
    const { cache } = make();
    for (let i = 0; i < 48; i++) cache.set(`k${i}`, snap(i), undefined, 1000);
    cache.get("k0", 1000);
    cache.set("k48", snap(48), undefined, 1000);
    expect(cache.memoryKeys()).not.toContain("k1");
    expect(cache.memoryKeys()).toContain("k0");
  });

  it("trims the stored text to the newest entries under the limit", () => {
    const { cache, store } = make();
    for (let i = 0; i < 5; i++) cache.set(`k${i}`, snap(i, 50000), undefined, 1000 + i);
    const stored = JSON.parse(store.getItem(CATALOG_CACHE_KEY) ?? "{}");
    expect(Object.keys(stored)).toEqual(["k4", "k3", "k2"]);
    expect(JSON.stringify(stored).length).toBeLessThanOrEqual(180000);
  });

  it("ignores an over-long stored text and day-old entries", () => {
    const { cache, store } = make();
    store.setItem(CATALOG_CACHE_KEY, JSON.stringify({ k: { key: "k", snapshot: snap(1), fetchedAt: 0 }, pad: "x".repeat(360001) }));
    expect(cache.get("k", 10)).toBeNull();
    store.setItem(CATALOG_CACHE_KEY, JSON.stringify({ k: { key: "k", snapshot: snap(1), fetchedAt: 0 } }));
    expect(cache.get("k", 86400001)).toBeNull();
    expect(cache.get("k", 86400000)?.snapshot).toEqual(snap(1));
  });

  it("keeps another window's entries written in between", () => {
    const { cache, store } = make();
    cache.set("mine", snap(1), undefined, 10);
    const other = new ScopedCache({ storageKey: CATALOG_CACHE_KEY, maxChars: 180000, ignoreAbove: 360000, clean: cleanCatalogSnapshot, store: () => store });
    other.set("theirs", snap(2), undefined, 11);
    cache.set("mine2", snap(3), undefined, 12);
    expect(Object.keys(JSON.parse(store.getItem(CATALOG_CACHE_KEY) ?? "{}")).sort()).toEqual(["mine", "mine2", "theirs"]);
  });

  it.each([
    ["an empty snapshot", { providers: [], models: [] }],
    ["only a disabled provider", { providers: [{ id: "p", activation: "disabled" }], models: [{ providerId: "p", id: "m" }] }],
  ])("does not cache %s", (_name, raw) => {
    const { cache, store } = make();
    expect(cache.set("k", raw)).toBe(false);
    expect(store.getItem(CATALOG_CACHE_KEY)).toBeNull();
  });

  it("stores catalogue fields only", () => {
    const { cache, store } = make();
    cache.set("k", { providers: [{ id: "p", activation: "enabled", options: { apiKey: "sk-secret" } }], models: [{ providerId: "p", id: "m", variants: ["high"], cost: 1 }], raw: "x" }, undefined, 5);
    const text = store.getItem(CATALOG_CACHE_KEY) ?? "";
    expect(text).not.toContain("sk-secret");
    expect(JSON.parse(text).k.snapshot).toEqual({ providers: [{ id: "p", activation: "enabled" }], models: [{ providerId: "p", id: "m", variants: ["high"] }] });
  });
});

describe("model choices", () => {
  it("codex models: trimmed, checked, once each, the current model first", () => {
    expect(codexModelChoices(["gpt-x", " gpt-x ", "bad id"], "gpt-y")).toEqual(["gpt-y", "gpt-x"]);
    expect(codexModelChoices(["gpt-x", " gpt-x ", "bad id"], "gpt-x")).toEqual(["gpt-x"]);
  });

  it.each([
    [" a / b ", undefined, { ok: true, id: "a/b" }],
    ["a\tb", undefined, { ok: false, error: "模型 id 不能含空白字符" }],
    ["p/\u3000x", undefined, { ok: true, id: "p/x" }],
    ["p/a\u3000x", undefined, { ok: false, error: "模型 id 不能含空白字符" }],
    ["  ", undefined, { ok: false, error: "模型 id 不能为空" }],
    ["a".repeat(201), undefined, { ok: false, error: "模型 id 过长(≤200)" }],
    ["p/m", "p/m", { ok: false, error: "和当前模型相同,无需修改" }],
  ])("validateModelId(%j)", (input, current, expected) => {
    expect(validateModelId(input, current)).toEqual(expected);
  });

  it.each([
    ["the new model lists it", "high", ["high"], { variant: "high" }],
    ["the same model", "high", null, { variant: "high" }],
    ["the new model lacks it", "high", ["low"], { variant: "high", hint: "切到 p/n 后原档位可能不再适用：不会自动清除，请手动选择或清除档位" }],
  ] as const)("variant after a model switch: %s", (name, variant, variants, expected) => {
    const to = name === "the same model" ? "p/o" : "p/n";
    expect(variantAfterModelSwitch(variant, "p/o", to, () => (variants ? [...variants] : null))).toEqual(expected);
  });

  it("the diagnostic line cuts the error to 120 characters", () => {
    const line = modelChangeDiag({ kind: "error", nodeId: "n1", runtime: "", from: "a", target: "b", message: "e".repeat(200) });
    expect(line).toBe(`model-change error node_id=n1 runtime=? from=a target=b error=${"e".repeat(120)}`);
    expect(modelChangeDiag({ kind: "timeout", nodeId: "n1", runtime: "codex-sdk", from: "", target: "b", hot: true })).toBe("model-change timeout node_id=n1 runtime=codex-sdk from=? target=b waited=90s mode=hot");
  });

  it("codex efforts per model, else the default tiers plus the current effort", () => {
    const efforts = parseCodexModelEfforts("gpt-5=low,HIGH,bogus,low;gpt-4=");
    expect(codexEffortsForModel(efforts, "gpt-5")).toEqual(["low", "high"]);
    expect(codexEffortsForModel(efforts, "other", "max")).toEqual(["none", "minimal", "low", "medium", "high", "xhigh", "max"]);
  });
});

describe("resolveNodeHotConfig", () => {
  it.each([
    ["codex hot from the config snapshot", { runtime: "codex-sdk", config_snapshot: { codex_hot_config_capable: true } }, {}, "codex", "codex"],
    ["codex restart with config updates", { runtime: "codex-sdk" }, { config_update_capable: true }, "restart", "codex"],
    ["codex without either", { runtime: "codex-sdk" }, {}, "restart", "unsupported"],
    ["opencode v2", { runtime: "opencode-cli", opencode_generation: "v2" }, {}, "opencode-v2", "opencode"],
    ["claude", { runtime: "claude-code-cli" }, {}, "restart", "unsupported"],
  ])("%s", (_name, node, readback, kind, channel) => {
    const view = resolveNodeHotConfig(node, readback, null);
    expect([view.hotApplyKind, view.effortChannel]).toEqual([kind, channel]);
  });

  it("reads the first non-empty codex model list", () => {
    const view = resolveNodeHotConfig({ runtime: "codex-sdk", codex_hot_config_capable: true, codex_models: ["b"] }, { codex_models: [] }, null);
    expect(view.reportedModels).toEqual(["b"]);
  });
});

describe("palette", () => {
  const models = paletteModelsFromIds(["openai/gpt-5", "deepseek/chat", "deepseek/reasoner", "local", "anthropic/claude-sonnet", "openai/gpt-5-mini", "x/y", "moonshot/kimi-k2"]);
  it("puts the current model's group first and the ungrouped last, with the current model leading", () => {
    const view = paletteView({ models, current: "openai/gpt-5-mini", query: "" });
    if (view.status !== "ready") throw new Error(view.status);
    expect(view.groups.map((g) => g.provider)).toEqual(["openai", "deepseek", "anthropic", "x", "moonshot", "其他"]);
    expect(view.groups[0].models.map((m) => m.key)).toEqual(["openai/gpt-5-mini", "openai/gpt-5"]);
    expect([view.total, view.providerCount, view.searchable]).toEqual([8, 6, true]);
  });

  it.each([
    ["GPT mini", ["openai/gpt-5-mini"]],
    ["deep   reason", ["deepseek/reasoner"]],
    ["kimi", ["moonshot/kimi-k2"]],
    ["nothing", []],
  ])("search %j", (query, keys) => {
    const view = paletteView({ models, current: "", query });
    if (view.status !== "ready") throw new Error(view.status);
    expect(view.groups.flatMap((g) => g.models.map((m) => m.key))).toEqual(keys);
    expect(view.matchCount).toBe(keys.length);
  });

  it("offers a current model missing from the list, and reads loading and errors", () => {
    const view = paletteView({ models: [], current: "p/own", query: "" });
    expect(view.status === "ready" && view.groups[0].models[0].key).toBe("p/own");
    expect(paletteView({ models: null, current: "", query: "" })).toEqual({ status: "loading" });
    expect(paletteView({ models: null, current: "", query: "", error: "boom" })).toEqual({ status: "error", error: "boom" });
  });

  it("variants: listed, none, or unknown", () => {
    const snapshot = { providers: [{ id: "p" }], models: [{ providerId: "p", id: "a", variants: ["high"] }, { providerId: "p", id: "b" }] };
    expect([paletteVariantChoices(snapshot, "p/a"), paletteVariantChoices(snapshot, "p/b"), paletteVariantChoices(snapshot, "p/c")]).toEqual([["high"], [], null]);
  });
});

describe("ConfigPollRunner", () => {
  it("chains reads on the plan and stops at the read count", async () => {
    let clock = 0;
    const at: number[] = [];
    const runner = new ConfigPollRunner<{ r: number }>({
      read: async () => {
        at.push(clock);
        clock += 700;
        return { r: 1 };
      },
      sleep: async (ms) => {
        clock += ms;
      },
      now: () => clock,
    });
    const end = await runner.run({ delays: [300, 300, 300], everyMs: 3000, maxReads: 5, maxMs: 90000, judge: () => "wait" });
    expect(end).toMatchObject({ kind: "timeout", reads: 5 });
    // Each wait starts when the previous read ended.
    expect(at).toEqual([300, 1300, 2300, 6000, 9700]);
  });

  it("stops before a read that would pass the time limit", async () => {
    let clock = 0;
    const runner = new ConfigPollRunner({ read: async () => null, sleep: async (ms) => void (clock += ms), now: () => clock });
    const end = await runner.run({ delays: [], everyMs: 3000, maxReads: 30, maxMs: 90000, judge: () => "wait" });
    expect(end).toMatchObject({ kind: "timeout", reads: 30 });
    expect(clock).toBe(90000);
  });
});
