// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import type { AuthMe } from "#/hub/account/authMe";
import type { SecretGrant } from "#/hub/secrets/batch";
import { setLanguagePreference } from "#/i18n/translate";
import { deleteHoldersText, deleteResultText, keyHolders } from "./deleteFlow";
import { diffGrantSelection, grantsOfKey, targetKey, tickedFromGrants } from "./grantEdits";
import { groupDoneLine, metaDoneLine, planMetaEdit, planVaultSave, similarVaultName, valueOutcomeLine, type VaultKeyRow } from "./saveFlow";
import { runVaultSave, type SaveDeps } from "./saveRun";
import { ownsVaultNetwork } from "./vaultRights";

beforeEach(() => setLanguagePreference("zh"));

const grant = (id: string, target: string, extra: Partial<SecretGrant> = {}): SecretGrant => ({
  grant_id: id,
  vault_key: "GITHUB_TOKEN",
  target_type: "node",
  target_id: target,
  target_env_name: "GITHUB_TOKEN",
  status: "active",
  expires_at: null,
  ...extra,
});

describe("grant edits", () => {
  const NOW = Date.parse("2026-03-12T10:00:00Z");
  it.each([
    ["nothing ticked, nothing held", [], [], { add: [], revoke: [] }],
    ["a new node ticked", [], ["node:n1"], { add: [{ target_type: "node", target_id: "n1" }], revoke: [] }],
    ["a held node unticked", [grant("g1", "n1")], [], { add: [], revoke: ["g1"] }],
    ["held and still ticked: untouched", [grant("g1", "n1")], ["node:n1"], { add: [], revoke: [] }],
    ["a machine ticked beside a held node", [grant("g1", "n1")], ["node:n1", "daemon:d1"], { add: [{ target_type: "daemon", target_id: "d1" }], revoke: [] }],
    ["two grants on one target both revoked", [grant("g1", "n1"), grant("g2", "n1")], [], { add: [], revoke: ["g1", "g2"] }],
    ["a malformed key is ignored", [], ["machine:x"], { add: [], revoke: [] }],
  ])("%s", (_, held, ticked, expected) => {
    expect(diffGrantSelection(held as SecretGrant[], new Set(ticked as string[]))).toEqual(expected);
  });

  it("counts only grants in force of the key and variable, so an expired or revoked grant is granted again", () => {
    const all = [
      grant("live", "n1"),
      grant("expired", "n2", { expires_at: "2026-03-12T09:00:00Z" }),
      grant("revoked", "n3", { status: "revoked" }),
      grant("other-key", "n4", { vault_key: "OPENAI_KEY" }),
      grant("renamed", "n5", { target_env_name: "GH_TOKEN" }),
    ];
    const held = grantsOfKey(all, "GITHUB_TOKEN", "GITHUB_TOKEN", NOW);
    expect(held.map((g) => g.grant_id)).toEqual(["live"]);
    expect([...tickedFromGrants(held)]).toEqual([targetKey("node", "n1")]);
    expect(diffGrantSelection(held, new Set(["node:n1", "node:n2"])).add).toEqual([{ target_type: "node", target_id: "n2" }]);
  });
});

describe("vault save", () => {
  const existing: VaultKeyRow[] = [
    { key: "GITHUB_TOKEN", description: "CI 用", group: "代码" },
    { key: "OPENAI_KEY", description: null, group: null },
  ];
  const draft = (over: Partial<{ name: string; value: string; description: string; group: string }> = {}) => ({ name: "DEEPSEEK_KEY", value: "sk-abc", description: "", group: "", ...over });

  it("flags a name that differs from a stored one only by case or underscores", () => {
    expect(similarVaultName("github_token", ["GITHUB_TOKEN"])).toBe("GITHUB_TOKEN");
    expect(similarVaultName("GITHUBTOKEN", ["GITHUB_TOKEN"])).toBe("GITHUB_TOKEN");
    expect(similarVaultName("GITHUB_TOKEN", ["GITHUB_TOKEN"])).toBeNull();
    expect(planVaultSave(draft({ name: "GITHUBTOKEN" }), existing, false)).toEqual({ kind: "confirm", similar: "GITHUB_TOKEN" });
    expect(planVaultSave(draft({ name: "GITHUBTOKEN" }), existing, true).kind).toBe("send");
  });

  it.each([
    ["a lower-case name", { name: "github_token" }, "密钥名称只能用大写字母"],
    ["an empty value", { value: "  " }, "请填写密钥值。"],
    ["a description holding a token", { description: "key ghp_" + "A1b2C3d4E5f6G7h8I9j0K1l2M3n4O5p6Q7r8" }, "描述里疑似混入了密钥值"],
    ["a description quoting the value", { value: "hunter2-secret", description: "备注 hunter2-secret" }, "描述里疑似混入了密钥值"],
    ["a description over 200 characters", { description: "说".repeat(201) }, "描述最多 200 字"],
  ])("refuses %s before sending", (_, over, text) => {
    const plan = planVaultSave(draft(over), existing, false);
    expect(plan.kind).toBe("refuse");
    if (plan.kind === "refuse") expect(plan.error.startsWith(text)).toBe(true);
  });

  it("sends a replaced key's description and group only when they changed", () => {
    expect(planVaultSave(draft({ name: "GITHUB_TOKEN", description: "CI 用", group: "代码" }), existing, false)).toMatchObject({ description: undefined, group: undefined });
    expect(planVaultSave(draft({ name: "GITHUB_TOKEN", description: "", group: "代码" }), existing, false)).toMatchObject({ description: null, group: undefined });
    expect(planVaultSave(draft({ description: "发布用", group: "" }), existing, false)).toMatchObject({ key: "DEEPSEEK_KEY", description: "发布用", group: undefined });
  });

  it.each([
    [{ kind: "unconfirmed" } as const, "未确认成功，请刷新或重试。"],
    [{ kind: "refused", status: 409, code: "vault_master_key_missing" } as const, "Hub 尚未配置密钥主加密密钥"],
    [{ kind: "refused", status: 409, code: "value_matches_description" } as const, "保存被拒绝：新密钥值与当前网络里某条密钥的用途描述撞上了"],
    [{ kind: "refused", status: 403, code: "secret_owner_only" } as const, "保存需要网络所有者权限。"],
  ])("a value outcome %j reads as an error", (outcome, text) => {
    expect(valueOutcomeLine(outcome)?.text.startsWith(text)).toBe(true);
  });

  it("writes the value, then the description and the group, and reports a Hub without descriptions", async () => {
    const calls: string[] = [];
    const deps: SaveDeps = {
      putValue: async (_, key) => (calls.push(`put ${key}`), { kind: "saved", version: 1 }),
      patchMeta: async () => (calls.push("meta"), { ok: false, unsupported: true, error: "x" }),
      patchGroup: async () => (calls.push("group"), { ok: true }),
    };
    const plan = planVaultSave(draft({ description: "发布用", group: "模型" }), existing, false);
    if (plan.kind !== "send") throw new Error("expected a send");
    const result = await runVaultSave({ serverUrl: "http://hub", token: "t" }, plan, deps);
    expect(calls).toEqual(["put DEEPSEEK_KEY", "meta", "group"]);
    expect(result).toEqual({ saved: true, line: { tone: "warn", text: "密钥值已保存成功，只是当前 Hub 暂不支持用途描述，所以描述没有存上。" } });
  });

  it("sends nothing after a value the Hub did not confirm", async () => {
    const calls: string[] = [];
    const deps: SaveDeps = {
      putValue: async () => (calls.push("put"), { kind: "unconfirmed" }),
      patchMeta: async () => (calls.push("meta"), { ok: true }),
      patchGroup: async () => (calls.push("group"), { ok: true }),
    };
    const plan = planVaultSave(draft({ description: "发布用" }), existing, false);
    if (plan.kind !== "send") throw new Error("expected a send");
    expect((await runVaultSave({ serverUrl: "http://hub", token: "t" }, plan, deps)).saved).toBe(false);
    expect(calls).toEqual(["put"]);
  });
});

describe("deleting a key", () => {
  const names = new Map([["n1", "deployer"], ["m1", "build-01"]]);
  it("names every target still holding the key once, machines marked, revoked ones left out", () => {
    const grants = [
      grant("g1", "n1"),
      grant("g2", "n1", { target_env_name: "GH" }),
      grant("g3", "m1", { target_type: "daemon", status: "pending" }),
      grant("g4", "n9", { status: "revoked" }),
      grant("g5", "n7"),
      grant("g6", "n1", { vault_key: "OTHER" }),
    ];
    expect(keyHolders(grants, "GITHUB_TOKEN", names)).toEqual(["deployer", "build-01（整台机器）", "n7"]);
  });
  it.each([
    [null, "暂时无法读取已授权节点名单。"],
    [[], "当前没有通过这里授权过的节点。"],
    [["deployer", "n7"], "下面这些已授权的节点正在用它或尚未清完（2）：deployer、n7。"],
  ])("holders %j read %j", (holders, start) => expect(deleteHoldersText(holders).startsWith(start)).toBe(true));
  it.each([
    [0, 0, "已从 Hub 密钥库删除 K。"],
    [2, 0, "已从 Hub 密钥库删除 K，已撤销 2 条关联授权，并向 0 个关联目标推送清理通知（离线设备将在上线后自动清理）。"],
  ])("revoked %d, notified %d", (revoked, notified, text) => expect(deleteResultText("K", revoked, notified)).toBe(text));
});

describe("editing a key's purpose and group without its value", () => {
  const row = { key: "GITHUB_TOKEN", description: "CI 拉取代码", group: "代码" };
  it.each([
    ["nothing changed", "CI 拉取代码", "代码", { kind: "send", description: undefined, group: undefined }],
    ["a cleared purpose and a new group", "  ", "部署", { kind: "send", description: null, group: "部署" }],
    ["a purpose holding a token", "ghp_0123456789abcdefghijklmnopqrstuvwxyzAB", "代码", { kind: "refuse" }],
    ["a purpose of 201 characters", "字".repeat(201), "代码", { kind: "refuse", error: "描述最多 200 字，请精简后再保存。" }],
  ])("%s", (_, description, group, plan) => expect(planMetaEdit(row, description, group)).toMatchObject(plan));
  it("says whether the purpose was changed or cleared and where the key went", () => {
    expect(metaDoneLine("K", null)).toBe("已清空 K 的描述。");
    expect(metaDoneLine("K", "x")).toBe("已更新 K 的描述（未修改密钥值，不触发节点轮换）。");
    expect(groupDoneLine("K", "部署")).toBe("已将 K 归入「部署」分组（不修改密钥值，不影响已有授权）。");
    expect(groupDoneLine("K", null)).toBe("已将 K 设为未分组。");
  });
});

describe("who may write the vault", () => {
  it.each([
    ["the network's owner", { networks: [{ network_id: "n1", member_role: "owner" }] }, true],
    ["an administrator of the network", { networks: [{ network_id: "n1", member_role: "admin" }] }, false],
    ["a Hub-wide administrator who is a member", { user: { role: "admin" }, networks: [{ network_id: "n1", member_role: "member" }] }, false],
    ["an owner of another network only", { networks: [{ network_id: "n2", member_role: "owner" }] }, null],
    ["a reply without networks", { user: { role: "admin" } }, null],
    ["no reply", null, null],
  ] as const)("%s: %s", (_what, me, owns) => expect(ownsVaultNetwork(me as AuthMe | null, "n1")).toBe(owns));
});
