import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { hubLinkText, panelScopes, reportedSecretKeys } from "./model";

beforeEach(() => setLanguagePreference("zh"));

describe("key names a node reports", () => {
  const many = Array.from({ length: 60 }, (_, i) => `K${String(i).padStart(2, "0")}`);
  it.each([
    ["a list, sorted and distinct", ["B_KEY", "A_KEY", "B_KEY"], ["A_KEY", "B_KEY"]],
    ["a JSON text of a list", '["GH_TOKEN","_X"]', ["GH_TOKEN", "_X"]],
    ["invalid names left out", ["lower", "1ABC", "OK", "A".repeat(65), "A".repeat(64)], ["A".repeat(64), "OK"]],
    ["nothing valid", ["bad-name"], "none"],
    ["an empty list", [], "none"],
    ["unreadable JSON", "[GH_TOKEN", "unknown"],
    ["not a list", { GH_TOKEN: 1 }, "unknown"],
    ["absent", undefined, "unknown"],
    ["at most 50", many, many.slice(0, 50)],
  ])("%s", (_what, value, expected) => expect(reportedSecretKeys(value)).toEqual(expected));
});

describe("the Hub link line", () => {
  it.each([
    ["loopback", "Hub 链路：本机（不出这台机器）"],
    ["https", "Hub 链路：TLS"],
    ["plain", "Hub 链路：明文。密钥经这条链路传输时没有任何加密保护 —— 建议改成 https 或把 Hub 放到本机。"],
    ["quic-experimental-transport-v2", "Hub 链路：未知取值「quic-experimental-tr」（节点/Hub 版本不一致？）"],
    ["", null],
    [undefined, null],
  ])("%j", (value, expected) => expect(hubLinkText(value)).toBe(expected));
});

describe("the stores the section reads", () => {
  it.each([
    ["an independent node: its own store only", "n1", "", true, { page: { networkId: "net", nodeId: "n1" }, node: null, independent: true }],
    ["a supervised node: the machine's store and its own", "n1", "d1", true, { page: { networkId: "net", daemonId: "d1" }, node: { networkId: "net", nodeId: "n1" }, independent: false }],
    ["a supervised node too old for keys of its own", "n1", "d1", false, { page: { networkId: "net", daemonId: "d1" }, node: null, independent: false }],
  ])("%s", (_what, nodeId, daemonId, own, expected) => expect(panelScopes("net", nodeId, daemonId, own)).toEqual(expected));
  it("no network or node id reads nothing", () => {
    expect(panelScopes("", "n1", "", true)).toBeNull();
    expect(panelScopes("net", "", "d1", true)).toBeNull();
  });
});
