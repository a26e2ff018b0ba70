import { describe, expect, it } from "vitest";
import { entryLayout } from "./entryLayout";

describe("entryLayout", () => {
  it.each([
    ["shell, 1200×800", { inShell: true, simple: false, width: 1200, height: 800 }, { wide: true, tight: false, tourFits: true }],
    ["shell, exactly 820 wide and 720 high", { inShell: true, simple: false, width: 820, height: 720 }, { wide: true, tight: false, tourFits: true }],
    ["shell, 819 wide", { inShell: true, simple: false, width: 819, height: 800 }, { wide: false, tight: false, tourFits: true }],
    ["shell, 1200×719", { inShell: true, simple: false, width: 1200, height: 719 }, { wide: true, tight: true, tourFits: true }],
    ["shell, 519 wide", { inShell: true, simple: false, width: 519, height: 800 }, { wide: false, tight: true, tourFits: true }],
    ["shell, 339 wide", { inShell: true, simple: false, width: 339, height: 800 }, { wide: false, tight: true, tourFits: false }],
    ["shell, 419 high", { inShell: true, simple: false, width: 600, height: 419 }, { wide: false, tight: true, tourFits: false }],
    ["a simple screen in the shell", { inShell: true, simple: true, width: 1200, height: 800 }, { wide: false, tight: false, tourFits: false }],
    ["a plain browser", { inShell: false, simple: false, width: 1200, height: 800 }, { wide: false, tight: false, tourFits: false }],
  ])("%s", (_name, input, expected) => {
    expect(entryLayout(input)).toEqual(expected);
  });
});
