import { describe, expect, it } from "vitest";
import { isDesktopShell } from "./isDesktopShell";

describe("isDesktopShell", () => {
  it.each([
    ["no bridge", {}, false],
    ["bridge object", { __RAVO_SHELL__: {} }, true],
    ["bridge set to null", { __RAVO_SHELL__: null }, false],
    ["bridge set to a string", { __RAVO_SHELL__: "yes" }, false],
    ["bridge left undefined", { __RAVO_SHELL__: undefined }, false],
  ])("%s", (_name, scope, expected) => {
    expect(isDesktopShell(scope)).toBe(expected);
  });

  it("looks at the global scope by default", () => {
    const scope = globalThis as { __RAVO_SHELL__?: unknown };
    expect(isDesktopShell()).toBe(false);
    scope.__RAVO_SHELL__ = {};
    try {
      expect(isDesktopShell()).toBe(true);
    } finally {
      delete scope.__RAVO_SHELL__;
    }
  });
});
