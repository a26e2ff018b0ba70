import { readFileSync } from "node:fs";
import { test as base } from "@playwright/test";
// @ts-expect-error plain JavaScript module without types
import { shellInitScript, startDistServer } from "./distServer.mjs";

export const TOKEN = "e2e-token-0123456789";
// The version the program puts into its shell object.
const { version } = JSON.parse(readFileSync(new URL("../package.json", import.meta.url), "utf8")) as { version: string };

type Server = { origin: string; csp: string; close(): Promise<void> };

export const test = base.extend<{ withShell: () => Promise<void> }, { dist: Server }>({
  dist: [
    // eslint-disable-next-line no-empty-pattern -- Playwright reads a fixture's needs from this pattern
    async ({}, use) => {
      const server: Server = await startDistServer(TOKEN);
      await use(server);
      await server.close();
    },
    { scope: "worker" },
  ],
  // Makes the page look like an app window: the shell object before any script.
  withShell: async ({ page }, use) => {
    await use(async () => {
      await page.addInitScript({ content: shellInitScript({ label: "main", token: TOKEN, version }) });
    });
  },
});

export { expect } from "@playwright/test";
