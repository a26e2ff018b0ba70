// The page's side of the framework's http module against the real native
// commands (ravo_e2e_server) and the stand-in Hub: the frame the page builds
// is the one native reads, bodies come back whole, a redirect limit of 0 is
// honoured, and every request the page made is released again.
import { createHash } from "node:crypto";
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Seen {
  status: number;
  url: string;
  location: string | null;
  contentType: string | null;
  body: string;
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let main: Page;
let aliceToken: string;

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser));
  aliceToken = await hub.register("alice", "correct-horse-9");
  main = await core.openWindow(context, "main");
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

// One pluginFetch in the page, its body read to the end there.
const pageFetch = (url: string, init: Record<string, unknown>) =>
  main.evaluate(
    async ([url, init]) => {
      const { pluginFetch } = await window.__RAVO_E2E__.platform();
      const response: Response = await pluginFetch(url, init);
      return {
        status: response.status,
        url: response.url,
        location: response.headers.get("location"),
        contentType: response.headers.get("content-type"),
        body: await response.text(),
      } satisfies Seen;
    },
    [url, init] as const,
  );

const httpCalls = async () =>
  (await core.test<Array<{ name: string; args: { rid?: number } | null }>>("GET", "/__test/calls")).filter((c) => c.name.startsWith("plugin:http|"));

test("a request through the http module reaches the Hub as sent and its body is read to the end", async () => {
  const auth = { Authorization: `Bearer ${aliceToken}` };
  const got = await pageFetch(`${hub.origin}/api/standin/echo`, { headers: auth });
  expect(got.status).toBe(200);
  expect(got.contentType).toContain("application/json");
  expect(JSON.parse(got.body)).toMatchObject({ ok: true, method: "GET", bytes: 0, authorization: "present" });

  const body = "a body of the page's own, ".repeat(2000);
  const posted = await pageFetch(`${hub.origin}/api/standin/echo`, { method: "POST", headers: { ...auth, "Content-Type": "text/plain" }, body });
  expect(JSON.parse(posted.body)).toMatchObject({
    method: "POST",
    bytes: body.length,
    sha256: createHash("sha256").update(body).digest("hex"),
    content_type: "text/plain",
  });
});

test("a redirect is the answer when none may be followed, and is followed otherwise", async () => {
  const target = "/api/standin/echo?status=201";
  const start = `${hub.origin}/api/standin/echo?code=302&redirect=${encodeURIComponent(target)}`;
  const kept = await pageFetch(start, { headers: { Authorization: `Bearer ${aliceToken}` }, maxRedirections: 0 });
  expect([kept.status, kept.location, kept.url]).toEqual([302, target, start]);

  const followed = await pageFetch(start, {});
  expect([followed.status, followed.url]).toEqual([201, `${hub.origin}${target}`]);
  expect(JSON.parse(followed.body)).toMatchObject({ method: "GET", authorization: "absent" });
});

test("every request the page registered was released", async () => {
  const calls = await httpCalls();
  expect(calls.filter((c) => c.name === "plugin:http|fetch")).toHaveLength(4);
  const sent = calls.filter((c) => c.name === "plugin:http|fetch_send").map((c) => c.args?.rid);
  expect(new Set(sent).size).toBe(4);
  // A release goes out once the body has ended, after the page had it.
  await expect
    .poll(async () =>
      (await httpCalls())
        .filter((c) => c.name === "plugin:http|fetch_cancel" || c.name === "plugin:http|fetch_cancel_body")
        .map((c) => c.args?.rid)
        .sort(),
    )
    .toEqual([...sent].sort());
});
