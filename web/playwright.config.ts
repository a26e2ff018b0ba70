import { cpus } from "node:os";
import { defineConfig } from "@playwright/test";

// Each worker runs a core, a stand-in Hub and a browser of its own; past a
// worker per four cores the machine, not the tests, sets the pace and
// timing-sensitive cases start to wobble.
const workers = Number(process.env.RAVO_E2E_WORKERS) || Math.min(4, Math.max(2, Math.floor(cpus().length / 4)));

// The browser tests drive Debian's Chromium (no browser download). They serve
// web/dist the way the program does, so build both trees first (make build).
export default defineConfig({
  testDir: "e2e",
  testMatch: "*.e2e.ts",
  fullyParallel: true,
  workers,
  timeout: 30_000,
  reporter: [["list"]],
  // Baselines come from the same Chromium and Debian fonts everywhere; the
  // tolerance absorbs anti-aliasing, not layout.
  expect: { toHaveScreenshot: { maxDiffPixelRatio: 0.001, animations: "disabled", caret: "hide" } },
  use: {
    viewport: { width: 1200, height: 800 },
    launchOptions: { executablePath: process.env.RAVO_CHROMIUM ?? "/usr/bin/chromium" },
  },
});
