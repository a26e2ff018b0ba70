import { defineConfig } from "@playwright/test";

// The browser tests drive Debian's Chromium (no browser download). They serve
// web/dist the way the program does, so build both trees first (make build).
export default defineConfig({
  testDir: "e2e",
  fullyParallel: true,
  workers: 2,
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
