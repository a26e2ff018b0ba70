// What most spec files share between their tests: a core, a stand-in Hub and
// one browser context, started together and stopped together.
import type { Browser, BrowserContext } from "@playwright/test";
import { startCore, startHub, type Core, type Hub } from "./nativeStack";

export interface SpecStack {
  core: Core;
  hub: Hub;
  context: BrowserContext;
}

export interface SpecStackOptions {
  // Over the Hub's own environment, as for startHub.
  hubEnv?: Record<string, string>;
  context?: Parameters<Browser["newContext"]>[0];
}

// Both processes or neither: the one that did start is not left behind.
export async function startCoreAndHub(hubEnv?: Record<string, string>): Promise<{ core: Core; hub: Hub }> {
  const [core, hub] = await Promise.allSettled([startCore(), startHub(hubEnv)]);
  if (core.status === "rejected" || hub.status === "rejected") {
    await Promise.all([core, hub].map((s) => (s.status === "fulfilled" ? s.value.stop() : undefined)));
    throw core.status === "rejected" ? core.reason : (hub as PromiseRejectedResult).reason;
  }
  return { core: core.value, hub: hub.value };
}

export async function startSpecStack(browser: Browser, options: SpecStackOptions = {}): Promise<SpecStack> {
  const { core, hub } = await startCoreAndHub(options.hubEnv);
  try {
    return { core, hub, context: await browser.newContext(options.context) };
  } catch (e) {
    await Promise.all([core.stop(), hub.stop()]);
    throw e;
  }
}

// Stops whatever of the stack was started: for an afterAll that runs after a
// failed start too.
export async function stopSpecStack(stack: Partial<SpecStack>): Promise<void> {
  await stack.context?.close();
  await Promise.all([stack.core?.stop(), stack.hub?.stop()]);
}
