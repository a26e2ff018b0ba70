import { describe, expect, it } from "vitest";
import { bootTheme } from "./bootTheme";

describe("bootTheme", () => {
  it.each([
    ["light", "light"],
    ["dark", "dark"],
    ["system", null],
    [null, null],
    ["Dark", null],
  ])("stored %s gives %s", (stored, expected) => {
    expect(bootTheme({ getItem: () => stored })).toBe(expected);
  });

  it("follows the system when storage throws", () => {
    expect(
      bootTheme({
        getItem: () => {
          throw new Error("denied");
        },
      }),
    ).toBe(null);
  });
});
