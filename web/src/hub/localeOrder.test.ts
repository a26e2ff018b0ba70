// @vitest-environment node
import { expect, it } from "vitest";
import cases from "./engineCases.json";
import { localeOrder } from "./localeOrder";

// The real-window suite sorts the same names in the page's engine.
it("orders Chinese names by reading, then Latin ones regardless of case", () => {
  expect([...cases.localeOrder.input].sort(localeOrder.compare)).toEqual(cases.localeOrder.expected);
});
