import { expect, it } from "vitest";

// Hub paths are built by hubPath alone: raw concatenation would let Hub data
// or user input change which endpoint a request reaches.
const sources = import.meta.glob(["./**/*.ts", "!./**/*.test.ts", "!./path.ts"], { query: "?raw", import: "default", eager: true }) as Record<
  string,
  string
>;

const RAW_PATH = [/["']\/api\/[^"']*["']\s*\+/, /`\/api\/[^`]*\$\{/];

it("no Hub module concatenates an /api/ path", () => {
  expect(Object.keys(sources).length).toBeGreaterThan(5);
  const offenders = Object.entries(sources).flatMap(([file, text]) =>
    text.split("\n").flatMap((line, i) => (RAW_PATH.some((re) => re.test(line)) ? [`${file}:${i + 1}: ${line.trim()}`] : [])),
  );
  expect(offenders).toEqual([]);
});
