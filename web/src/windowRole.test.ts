import { describe, expect, it } from "vitest";
import { windowRole } from "./windowRole";

describe("windowRole", () => {
  it.each([
    ["", "main"],
    ["?tray=1", "tray"],
    ["?tray=0", "main"],
    ["?window=settings", "settings"],
    ["?window=", "main"],
    ["?tray=1&window=settings", "tray"],
  ])("%s is %s", (search, role) => {
    expect(windowRole(search)).toBe(role);
  });
});
