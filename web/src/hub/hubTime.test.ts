// @vitest-environment node
import { expect, it } from "vitest";
import { hubMs } from "./hubTime";

const AT = Date.UTC(2026, 0, 2, 3, 4, 5);

it.each([
  ["2026-01-02 03:04:05", AT],
  ["  2026-01-02T03:04:05Z ", AT],
  ["2026-01-02T03:04:05z", AT],
  ["2026-01-02T11:04:05+0800", AT],
  ["2026-01-02T11:04:05+08:00", AT],
  ["2026-01-02T01:04:05-0200", AT],
  ["2026-01-02 03:04:05.123456", AT + 123],
  ["2026-01-02T03:04:05.1234567+00:00", AT + 123],
  ["2026-01-02T03:04:05.5", AT + 500],
  ["", 0],
  ["   ", 0],
  ["yesterday", 0],
  ["2026-13-45 99:00:00", 0],
  [null, 0],
  [1767323045000, 0],
])("hubMs(%j)", (value, expected) => {
  expect(hubMs(value)).toBe(expected);
});
