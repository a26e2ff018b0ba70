import { describe, expect, it } from "vitest";
import { chatWindowLabel, daemonSettingsWindowLabel, labelHash, taskWindowLabel, workspaceWindowLabel } from "./labels";

// An independent reading of the hash: arbitrary-precision arithmetic
// reduced modulo 2^32, so a sign or overflow slip in the page's 32-bit
// version shows.
function oracle(key: string): string {
  let h = 5381n;
  for (const ch of key) h = ((h * 33n) % 2n ** 32n) ^ BigInt(ch.charCodeAt(0));
  return h.toString(16);
}

const PERMITTED = [/^chat-.*$/, /^daemon-settings-.*$/, /^image-viewer$/, /^main$/, /^settings$/, /^task-.*$/, /^tray-panel$/, /^workspace-.*$/];
const HOST_LABEL = /^[A-Za-z0-9\-/:_]+$/;

describe("window labels", () => {
  it.each([
    ["", "1505"],
    ["a", "2b5c4"],
    ["task\u0000\u0000T-1", oracle("task\u0000\u0000T-1")],
    ["a long key that wraps the 32-bit value many times over 张三", oracle("a long key that wraps the 32-bit value many times over 张三")],
    ["\uffff".repeat(40), oracle("\uffff".repeat(40))],
  ])("hashes %j to %s", (key, hex) => {
    expect(labelHash(key)).toBe(hex);
    expect(hex).toMatch(/^[0-9a-f]{1,8}$/);
  });

  it("counts only the first UTF-16 unit of a character outside the BMP", () => {
    expect(labelHash("a😀")).toBe(labelHash("a\uD83D"));
    // Hashing every UTF-16 unit, the low surrogate too, would name another window.
    let perUnit = 5381n;
    for (let i = 0; i < "a😀".length; i++) perUnit = ((perUnit * 33n) % 2n ** 32n) ^ BigInt("a😀".charCodeAt(i));
    expect(labelHash("a😀")).not.toBe(perUnit.toString(16));
    expect(taskWindowLabel("a😀", "p")).toBe(taskWindowLabel("a\uD83D", "p"));
  });

  it.each([
    ["task", (p?: string) => taskWindowLabel("T-1", p)],
    ["chat", (p?: string) => chatWindowLabel("alpha", p)],
  ])("gives an absent and an empty profile id the same %s label", (_family, label) => {
    expect(label(undefined)).toBe(label(""));
    expect(label(undefined)).not.toBe(label("p-1"));
  });

  it("keeps the parts of a key apart", () => {
    // Without the separator "ab"+"c" and "a"+"bc" would be the same window.
    expect(chatWindowLabel("c", "ab")).not.toBe(chatWindowLabel("bc", "a"));
    expect(taskWindowLabel("same", "p")).not.toBe(chatWindowLabel("same", "p"));
  });

  it("hashes the daemon key as the JSON array text", () => {
    expect(daemonSettingsWindowLabel("p", "n", "a")).toBe("daemon-settings-" + labelHash('["p","n","a"]'));
    expect(daemonSettingsWindowLabel('p","n', "x", "a")).not.toBe(daemonSettingsWindowLabel("p", 'n","x', "a"));
  });

  it.each([
    chatWindowLabel(""),
    chatWindowLabel("张三/😀 x", "p"),
    taskWindowLabel("T", undefined),
    workspaceWindowLabel("local-workspace"),
    daemonSettingsWindowLabel("p", "n", "a b"),
  ])("%s is a label the permission table and the host accept", (label) => {
    expect(label).toMatch(HOST_LABEL);
    expect(PERMITTED.some((p) => p.test(label))).toBe(true);
  });
});
