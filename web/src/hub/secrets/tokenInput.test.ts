// @vitest-environment node
import { describe, expect, it } from "vitest";
import { hubTokenInput, parseHubTokenNames } from "./tokenInput";

describe("a key typed for the vault", () => {
  it.each([
    ["a plain pair", "GH_TOKEN", "abc", { key: "GH_TOKEN", value: "abc" }],
    ["a one-letter name", "A", "v", { key: "A", value: "v" }],
    ["a 64-character name", "A".repeat(64), "v", { key: "A".repeat(64), value: "v" }],
    ["blanks and a pasted line break", "  GH_TOKEN ", "abc\n", { key: "GH_TOKEN", value: "abc" }],
    ["a value at the limit", "K", "x".repeat(16384), { key: "K", value: "x".repeat(16384) }],
    ["a 65-character name", "A".repeat(65), "v", null],
    ["a lower-case name", "gh_token", "v", null],
    ["a leading digit", "1KEY", "v", null],
    ["a leading underscore", "_KEY", "v", null],
    ["a dash", "GH-TOKEN", "v", null],
    ["an empty value", "K", "", null],
    ["a blank value", "K", " \n ", null],
    ["a value over the limit", "K", "x".repeat(16385), null],
    ["no text", "K", undefined, null],
  ])("%s", (_label, key, value, expected) => {
    expect(hubTokenInput(key, value)).toEqual(expected);
  });
});

describe("a pasted list of names", () => {
  it.each([
    ["one a line", "GH_TOKEN\nNPM_TOKEN\r\n", ["GH_TOKEN", "NPM_TOKEN"], []],
    ["mixed separators", "A, B;C  D，E；F、G", ["A", "B", "C", "D", "E", "F", "G"], []],
    ["repeats kept once", "A A\nA", ["A"], []],
    ["assignments give the name only", "GH_TOKEN=ghp_secret\nexport NPM_TOKEN = npm_x y", ["GH_TOKEN", "NPM_TOKEN"], []],
    ["invalid names set apart", "ok_name GOOD 9X", ["GOOD"], ["ok_name", "9X"]],
  ])("%s", (_label, text, names, invalid) => {
    expect(parseHubTokenNames(text)).toEqual({ names, invalid });
  });

  it("never keeps a pasted value", () => {
    expect(JSON.stringify(parseHubTokenNames("API_KEY=sk-live-123 extra words\nlower=sk-live-456"))).not.toMatch(/sk-live/);
  });
});
