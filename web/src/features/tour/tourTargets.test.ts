// @vitest-environment node
// A screen that renames a control's test id silently drops its tour step:
// every target must appear as a literal in the sources, unless its screen is
// still to come.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { PENDING_TOUR_TARGETS } from "./pendingTargets";
import { STEP_KEYS, TOUR_STEPS } from "./steps";

const SRC = join(__dirname, "..", "..");

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return path.endsWith(join("features", "tour")) ? [] : sources(path);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [path] : [];
  });
}

const text = sources(SRC)
  .map((path) => readFileSync(path, "utf8"))
  .join("\n");
// A whole id in quotes, or a prefix that a template literal continues.
const appears = (id: string) => (id.endsWith("-") ? text.includes(`\`${id}\${`) || text.includes(`"${id}`) : text.includes(`"${id}"`));

describe("tour targets", () => {
  it.each(STEP_KEYS.map((key) => [key, TOUR_STEPS[key].testId]))("step %s: %s is on a screen or pending", (_, id) => {
    expect(PENDING_TOUR_TARGETS.has(id) || appears(id)).toBe(true);
  });

  it("lists no pending id that a screen already has, nor one the tour does not use", () => {
    const used = new Set(STEP_KEYS.map((key) => TOUR_STEPS[key].testId));
    for (const id of PENDING_TOUR_TARGETS) {
      expect(used.has(id), id).toBe(true);
      expect(appears(id), id).toBe(false);
    }
  });
});
