// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { compareNodeVersion } from "#/hub/nodeVersion";
import { setLanguagePreference } from "#/i18n/translate";
import {
  confusableSecretName,
  mergeNodeSecretKeys,
  nodeSecretsNeedsUpgrade,
  restartChoiceAfterAttempt,
  restartChoiceAfterSecret,
  restartChoiceText,
  secretWriteOutcome,
  validateManualSecretDraft,
  vaultActivationLabel,
} from "./forms";

beforeEach(() => setLanguagePreference("zh"));

describe("node secret forms", () => {
  it.each([
    ["shadowed", "put", true, "这个 Key 被节点启动环境里的同名设置覆盖了，在这里改不会生效；请到节点配置里删掉那一项", false],
    ["hot_applied", "delete", true, "已删除并立即热生效，无需重启节点。", false],
    ["hot_pending_idle", "put", false, "已保存；节点正在执行任务，完成后自动热生效，无需重启。", false],
    ["next_start", "put", true, "节点已确认保存。下次完整启动生效，当前运行进程未修改。", true],
    ["next_start", "delete", true, "节点已确认删除。下次完整启动生效，当前运行进程未修改。", true],
    ["next_start", "put", false, "所属机器已确认保存。需下次完整启动节点后生效；当前运行进程未修改。", true],
    ["next_start", "delete", false, "已删除本层密钥；所属机器的同名默认密钥会重新生效。需下次完整启动生效。", true],
  ] as const)("a %s %s (node: %s) reads %s", (activation, op, isNode, text, offerRestart) => {
    expect(secretWriteOutcome(activation, op, isNode)).toEqual({ text, offerRestart });
  });

  it.each([
    [{ canUpdateConfig: null, online: true }, "密钥已保存。正在确认这个节点能否远程重启…"],
    [{ canUpdateConfig: true, online: true }, "密钥已保存。已安排重启（5 秒后生效），倒计时内可取消。"],
    [{ canUpdateConfig: true, online: false, alias: "w1" }, "密钥已保存。此节点需要你自己重启后生效：ravo node start w1"],
    [{ canUpdateConfig: false, online: true }, "密钥已保存。此节点需要你自己重启后生效：到节点所在的机器上重启该节点"],
  ])("restart offer for %j", (node, text) => {
    expect(restartChoiceText(restartChoiceAfterSecret(node))).toBe(text);
  });

  it.each([
    [{ ok: true }, "密钥已保存。重启指令已下发，节点会自己退出再拉起，稍后会回来。"],
    [{ ok: false, error: "node_busy_in_flight" }, "密钥已保存，但节点正在执行任务，本次未安排重启；等它完成后再试，或到节点所在机器手动重启。"],
    [{ ok: false, error: "node_not_found" }, "密钥已保存。此节点需要你自己重启后生效：ravo node start w"],
  ])("after a restart attempt %j", (result, text) => {
    expect(restartChoiceText(restartChoiceAfterAttempt(result, "w"))).toBe(text);
  });

  it.each<[string, string, ((v: string) => boolean) | undefined, string | null]>([
    ["an empty paste", "", undefined, "请先粘贴密钥内容。"],
    ["a NUL", "ab\0", undefined, "密钥内容不能包含空字符，请重新粘贴。"],
    ["8192 UTF-8 bytes", "é".repeat(4096), undefined, null],
    ["8193 UTF-8 bytes", "é".repeat(4096) + "x", undefined, "密钥内容超过 8KB 上限，请检查后重试。"],
    ["a value the key's rule refuses", "abc", (v) => v.startsWith("ghp_"), "密钥格式无效，请检查后重试。"],
    ["a value the key's rule accepts", "ghp_abc", (v) => v.startsWith("ghp_"), null],
  ])("a pasted value: %s", (_name, value, rule, error) => {
    expect(validateManualSecretDraft(value, rule)).toBe(error);
  });

  it("marks names equal to another once case and separators are dropped", () => {
    const names = ["GH_TOKEN", "GHTOKEN", "GITHUB_PAT", "gh-token"];
    expect(confusableSecretName("GH_TOKEN", names)).toBe(true);
    expect(confusableSecretName("GITHUB_PAT", names)).toBe(false);
    expect(confusableSecretName("OPENAI_KEY", ["OPENAI_KEY"])).toBe(false);
  });

  it("adds the node's own keys as node keys only where the store has none of that name", () => {
    expect(
      mergeNodeSecretKeys(
        [
          { key: "B", source: "daemon" },
          { key: "A", source: "node" },
        ],
        ["A", "C", "B"],
      ),
    ).toEqual([
      { key: "A", source: "node" },
      { key: "B", source: "daemon" },
      { key: "B", source: "node", independentOnly: true },
      { key: "C", source: "node", independentOnly: true },
    ]);
  });

  it.each([
    ["2.5.0-preview.136", true],
    ["v2.5.0-preview.137", false],
    ["2.5.0", false],
    ["2.4.9", true],
    ["3.0.0-preview.1", false],
    ["garbage", false],
  ])("node version %s needs an upgrade: %s", (version, needs) => {
    expect(nodeSecretsNeedsUpgrade(version)).toBe(needs);
  });

  it("orders a release above its previews", () => {
    expect(compareNodeVersion("1.0.0", "1.0.0-preview.9")).toBe(1);
    expect(compareNodeVersion("1.0.0-preview.10", "1.0.0-preview.9")).toBe(1);
    expect(compareNodeVersion("v1.2.3", "1.2.3")).toBe(0);
    expect(compareNodeVersion("1.2", "1.2.0")).toBeNull();
  });

  it.each([
    ["hot_applied", true, "已热生效"],
    ["hot_pending_idle", true, "当前任务完成后自动热生效"],
    ["shadowed", true, "已写入，但被节点外层环境变量遮蔽"],
    ["next_start", true, "已写入，下次启动生效"],
    ["hot_applied", false, "已下发到宿主机 Daemon（子节点自动继承）"],
  ] as const)("activation %s (node: %s) is labelled %s", (activation, isNode, label) => {
    expect(vaultActivationLabel(activation, isNode)).toBe(label);
  });
});
