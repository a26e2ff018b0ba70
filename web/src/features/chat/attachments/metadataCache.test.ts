import { describe, expect, it } from "vitest";
import type { HubConfig } from "#/hub/config";
import { RedirectRefusedError } from "#/hub/providers/transport";
import { AttachmentMetadataCache, MISS_RETRY_MS, NOT_FOUND_RETRY_MS } from "./metadataCache";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n1", profileId: "p1" } as HubConfig;
type Answer = Response | Error;

function cacheWith(answers: Record<string, Answer[]>) {
  const asked: string[] = [];
  let now = 0;
  const cache = new AttachmentMetadataCache(
    async (url, init, noRedirect) => {
      expect(noRedirect).toBe(true);
      const key = `${init.method ?? "GET"} ${url.replace("http://hub", "")}`;
      asked.push(key);
      const next = answers[key]?.shift();
      if (!next) throw new Error("unexpected " + key);
      if (next instanceof Error) throw next;
      return next;
    },
    () => now,
  );
  return { cache, asked, advance: (ms: number) => (now += ms) };
}

describe("attachment metadata lookup", () => {
  it("takes the direct answer and asks nothing more", async () => {
    const { cache, asked } = cacheWith({ "GET /api/files/abcdef12/direct": [Response.json({ ok: true, name: "dir/a.pdf", mime: "application/pdf", size: 3 })] });
    await Promise.all([cache.ensure(cfg, "abcdef12"), cache.ensure(cfg, "abcdef12")]);
    expect(cache.get(cfg, "abcdef12")).toEqual({ name: "a.pdf", mime: "application/pdf", size: 3 });
    expect(cache.version()).toBe(1);
    expect(asked).toHaveLength(1);
  });

  it.each([
    ["a 404", () => new Response("", { status: 404 })],
    ["a redirect that is refused", () => new RedirectRefusedError(302)],
    ["a 200 without JSON", () => new Response("<html>", { status: 200 })],
  ])("goes on to HEAD after %s", async (_, direct) => {
    const head = new Response(null, { status: 200, headers: { "content-disposition": `attachment; filename*=UTF-8''%E5%9B%BE.png`, "content-type": "image/png", "content-length": "9" } });
    const { cache } = cacheWith({ "GET /api/files/abcdef12/direct": [direct()], "HEAD /api/files/abcdef12": [head] });
    await cache.ensure(cfg, "abcdef12");
    expect(cache.get(cfg, "abcdef12")).toEqual({ name: "图.png", mime: "image/png", size: 9 });
  });

  it("asks again after a miss in 30 s and after a not-found in 5 min", async () => {
    const { cache, asked, advance } = cacheWith({
      "GET /api/files/missing01/direct": [new Response("", { status: 500 }), new Response("", { status: 403 }), new Response("", { status: 403 })],
    });
    await cache.ensure(cfg, "missing01");
    advance(MISS_RETRY_MS - 1);
    await cache.ensure(cfg, "missing01");
    advance(1);
    await cache.ensure(cfg, "missing01");
    advance(NOT_FOUND_RETRY_MS - 1);
    await cache.ensure(cfg, "missing01");
    advance(1);
    await cache.ensure(cfg, "missing01");
    expect(asked).toHaveLength(3);
    expect(cache.get(cfg, "missing01")).toBeNull();
  });
});
