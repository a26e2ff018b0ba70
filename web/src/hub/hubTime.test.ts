// @vitest-environment node
import { expect, it } from "vitest";
import cases from "./engineCases.json";
import { hubIso, hubMs } from "./hubTime";

// The real-window suite parses the same strict forms in the page's engine.
it.each(cases.hubTimes)("hubMs($text)", ({ text, iso, ms }) => {
  expect(hubIso(text)).toBe(iso);
  expect(hubMs(text)).toBe(ms);
});

it.each([
  [null, 0],
  [1767323045000, 0],
])("hubMs(%j)", (value, expected) => {
  expect(hubMs(value)).toBe(expected);
});
