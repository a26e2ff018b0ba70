import { beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { buildNodeMcpEditDraft, buildNodeMcpEditPlan, executeNodeMcpConfigSave, resolveNodeMcpEditAvailability, sanitizeMcpErrorText, validatePeerEntry, type McpDraft } from "./model";

beforeAll(() => setLanguagePreference("zh"));

describe("communication settings", () => {
  it.each([
    ["read-only view", { readOnly: true, node: { viewer_can: { permission_mode: true } } }, false],
    ["no right reported", { readOnly: false, node: {} }, false],
    ["a right that is not exactly true", { readOnly: false, node: { viewer_can: { permission_mode: "yes" } } }, false],
    ["the owner side", { readOnly: false, node: { viewer_can: { permission_mode: true } } }, true],
  ])("editable: %s", (_, input, editable) => {
    expect(resolveNodeMcpEditAvailability(input).permissions).toBe(editable);
  });

  it("reads an unknown mode as normal and an empty list as unrestricted", () => {
    expect(buildNodeMcpEditDraft({ permission_mode: "auto", peer_allowlist: [] })).toEqual({ permissionMode: "normal", peerMode: "unrestricted", peers: [] });
    expect(buildNodeMcpEditDraft({ permission_mode: "readonly", peer_allowlist: ["a", 3, "b"] })).toEqual({ permissionMode: "readonly", peerMode: "restricted", peers: ["a", "b"] });
  });

  it.each([
    ["", [], "请输入节点标识。"],
    ["a b", [], "节点标识不能包含空白或控制字符（≤128 字符）。"],
    ["a\u3000b", [], "节点标识不能包含空白或控制字符（≤128 字符）。"],
    ["a\ufeffb", [], "节点标识不能包含空白或控制字符（≤128 字符）。"],
    ["x".repeat(129), [], "节点标识不能包含空白或控制字符（≤128 字符）。"],
    ["a", ["a"], "该节点已在列表中。"],
    ["b", Array.from({ length: 64 }, (_, i) => `p${i}`), "白名单已达上限（最多 64 项）。"],
    [" 张三 ", [], null],
  ])("peer %j", (entry, peers, error) => {
    expect(validatePeerEntry(entry, peers)).toBe(error);
  });

  const open: McpDraft = { permissionMode: "normal", peerMode: "unrestricted", peers: [] };
  it.each([
    ["nothing changed", open, open, []],
    ["mode only", open, { ...open, permissionMode: "readonly" }, [{ kind: "permission", mode: "readonly" }]],
    ["restricting", open, { ...open, peerMode: "restricted", peers: ["a"] }, [{ kind: "peers", peers: ["a"] }]],
    ["lifting the restriction sends null", { ...open, peerMode: "restricted", peers: ["a"] }, open, [{ kind: "peers", peers: null }]],
    ["same peers in another order is a change", { ...open, peerMode: "restricted", peers: ["a", "b"] }, { ...open, peerMode: "restricted", peers: ["b", "a"] }, [{ kind: "peers", peers: ["b", "a"] }]],
  ] as const)("plan: %s", (_, before, after, steps) => {
    const plan = buildNodeMcpEditPlan(before, after);
    expect(plan.ok && plan.steps).toEqual(steps);
  });

  it("refuses a restricted list without entries", () => {
    expect(buildNodeMcpEditPlan(open, { ...open, peerMode: "restricted" })).toEqual({ ok: false, error: "受限白名单不能为空，请至少添加 1 个节点或切换为「不限制」。" });
  });

  it("stops at the first failed step and names the steps already applied", async () => {
    const calls: string[] = [];
    const result = await executeNodeMcpConfigSave(
      [
        { kind: "permission", mode: "readonly" },
        { kind: "peers", peers: ["a"] },
      ],
      {
        putMode: async () => (calls.push("mode"), { ok: true }),
        putPeers: async () => (calls.push("peers"), { ok: false, status: 409, error: "revision conflict" }),
      },
    );
    expect(calls).toEqual(["mode", "peers"]);
    expect(result).toEqual({ ok: false, applied: ["权限模式"], message: "部分变更已生效（权限模式），但后续提交失败：配置版本已更新（409 冲突），请点击「刷新配置」后重试。" });
  });

  it.each([
    ["Authorization: Bearer abc123secretvalue", (s: string) => !s.includes("abc123secretvalue")],
    ["cannot open /home/u/.ssh/id", (s: string) => !s.includes("/home/u") && s.includes("[path]")],
    ["see https://hub.example/x?token=1", (s: string) => !s.includes("token=1")],
    ["line\u0007one\n\ttwo", (s: string) => s === "line one two"],
  ])("sanitizes %j", (raw, holds) => {
    expect(holds(sanitizeMcpErrorText(raw))).toBe(true);
  });

  it("redacts before it cuts", () => {
    // A secret straddling the cut must not leave its head behind.
    const text = "x".repeat(150) + " password=hunter2hunter2hunter2";
    const out = sanitizeMcpErrorText(text);
    expect(out).not.toContain("hunter");
    expect(Array.from(sanitizeMcpErrorText("y".repeat(300))).length).toBe(161);
  });
});
