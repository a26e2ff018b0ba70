import { beforeAll, describe, expect, it } from "vitest";
import type { AuthMe } from "#/hub/account/authMe";
import { setLanguagePreference } from "#/i18n/translate";
import { daemonCanRecheckRoute, evaluateCodexInstallEligibility, evaluateOperatorInstallAuth, recheckNote } from "./installRights";

beforeAll(() => setLanguagePreference("zh"));

describe("evaluateOperatorInstallAuth", () => {
  const me = (user: string, networks?: AuthMe["networks"], current?: string): AuthMe => ({ user: { role: user }, networks, current_network: current });
  it.each([
    ["not loaded yet", undefined, "n1", "loading"],
    ["no answer", null, "n1", "forbidden"],
    ["the network missing from the list", me("admin", [{ network_id: "n2", member_role: "owner" }]), "n1", "wrong_network"],
    ["an admin of the network", me("user", [{ network_id: "n1", member_role: "admin" }]), "n1", "allowed"],
    ["a member of the network, though a Hub admin", me("admin", [{ network_id: "n1", member_role: "member" }]), "n1", "forbidden"],
    ["no role in the network: the user's own role", me("owner", [{ network_id: "n1" }]), "n1", "allowed"],
    ["the current network when the session has none", me("user", [{ network_id: "n3", member_role: "owner" }], "n3"), undefined, "allowed"],
    ["no network at all: the user's role", me("user"), undefined, "forbidden"],
  ])("%s", (_, who, network, expected) => {
    expect(evaluateOperatorInstallAuth(who, network)).toBe(expected);
  });
});

describe("evaluateCodexInstallEligibility", () => {
  const capable = { online: true, daemon_capabilities: { runtime_install_capable: true, installable_runtimes: ["codex"] } };
  it.each([
    ["unsupported first, whatever else", { daemon: null, state: "unsupported", auth: "forbidden" as const }, "此主机暂不支持，请升级主机服务"],
    ["installed but not signed in", { daemon: capable, state: "not_logged_in", auth: "allowed" as const }, "先在该主机登录"],
    ["no network", { daemon: capable, state: "no_network", auth: "allowed" as const }, "检查主机网络或代理"],
    ["ready: nothing to install", { daemon: capable, state: "ready", auth: "allowed" as const }, null],
    ["no right before an offline host", { daemon: { ...capable, online: false }, state: "missing_cli", auth: "forbidden" as const }, "无权在此主机安装，请联系管理员"],
    ["offline", { daemon: { ...capable, online: false }, state: "missing_cli", auth: "allowed" as const }, "主机已离线，请恢复连接后再试"],
    ["a host service without installs", { daemon: { online: true }, state: "missing_cli", auth: "allowed" as const }, "请升级主机服务后再安装"],
    ["installs, but not Codex", { daemon: { online: true, daemon_capabilities: { runtime_install_capable: true, installable_runtimes: ["claude"] } }, state: "missing_cli", auth: "allowed" as const }, "此主机不支持自动安装"],
  ])("%s", (_, input, reason) => {
    expect(evaluateCodexInstallEligibility({ installing: false, ...input })).toEqual({ installable: false, reason });
  });

  it("an install under way stays eligible while its host is offline and the CLI is not yet seen", () => {
    expect(evaluateCodexInstallEligibility({ daemon: { ...capable, online: false }, state: "unknown", auth: "allowed", installing: true })).toEqual({ installable: true });
    expect(evaluateCodexInstallEligibility({ daemon: capable, state: "missing_cli", auth: "allowed", installing: false })).toEqual({ installable: true });
  });
});

describe("re-checking a host", () => {
  it("asks the host itself only with the right, online and install-capable", () => {
    const capable = { online: true, daemon_capabilities: { runtime_install_capable: true } };
    expect(daemonCanRecheckRoute(capable, "allowed")).toBe(true);
    expect(daemonCanRecheckRoute(capable, "forbidden")).toBe(false);
    expect(daemonCanRecheckRoute({ ...capable, online: false }, "allowed")).toBe(false);
    expect(daemonCanRecheckRoute({ online: true }, "allowed")).toBe(false);
  });

  it.each([
    ["only the list, the host found", null, true, "仅刷新已上报状态"],
    ["only the list, the host gone", null, false, "检测结果待确认，请稍后重试"],
    ["a host that cannot recheck", { kind: "unsupported" as const }, true, "仅刷新已上报状态"],
    ["a lost answer", { kind: "unconfirmed" as const }, true, "检测结果待确认（已保留当前已上报状态）"],
    ["a refusal with a code", { kind: "error" as const, errorCode: "busy" }, true, "检测结果待确认（已保留当前已上报状态）"],
    ["measured again", { kind: "ok" as const, requestId: "r1", state: "succeeded" as const, stage: "", version: "", errorCode: "" }, true, "已刷新检测状态"],
  ])("%s", (_, answer, found, note) => {
    expect(recheckNote(answer, found)).toBe(note);
  });
});
