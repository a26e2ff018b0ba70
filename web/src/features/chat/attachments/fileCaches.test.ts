import { afterEach, describe, expect, it, vi } from "vitest";
import type { HubConfig } from "#/hub/config";

const fetched: string[] = [];
vi.mock("#/hub/http", () => ({
  appFetch: async (url: string) => {
    fetched.push(url);
    return new Response(new Uint8Array([1, 2, 3]), { status: 200, headers: { "content-type": "image/png" } });
  },
}));

const { runClearMemoryCacheHooks } = await import("#/hub/caches/hooks");
const { authorizedFileUrl } = await import("./hubFiles");
const { markUploadState, uploadStatesOf, MAX_TRACKED_SENDS } = await import("./uploadStates");

const cfg = (profileId: string): HubConfig => ({ serverUrl: "https://hub.example", token: "t", networkId: "n", profileId }) as HubConfig;

afterEach(() => {
  fetched.length = 0;
  vi.restoreAllMocks();
});

describe("file caches and sign-out", () => {
  it("signing out releases every account's object addresses and the next view fetches again", async () => {
    const revoked = vi.spyOn(URL, "revokeObjectURL");
    const a = await authorizedFileUrl(cfg("p1"), "https://hub.example/api/files/aaaaaaaa");
    const b = await authorizedFileUrl(cfg("p2"), "https://hub.example/api/files/bbbbbbbb");
    expect(await authorizedFileUrl(cfg("p1"), "https://hub.example/api/files/aaaaaaaa")).toBe(a);
    expect(fetched).toHaveLength(2);

    runClearMemoryCacheHooks();
    await Promise.resolve();
    await Promise.resolve();
    expect(revoked.mock.calls.map((c) => c[0]).sort()).toEqual([a, b].sort());
    await authorizedFileUrl(cfg("p1"), "https://hub.example/api/files/aaaaaaaa");
    expect(fetched).toHaveLength(3);
  });

  it("upload states are forgotten on sign-out and kept for a bounded number of sends", () => {
    for (let i = 0; i <= MAX_TRACKED_SENDS; i++) markUploadState(`s${i}`, 0, "uploading");
    expect(uploadStatesOf("s0")).toBeUndefined();
    expect(uploadStatesOf(`s${MAX_TRACKED_SENDS}`)).toEqual(["uploading"]);
    markUploadState("s1", 1, "failed");
    expect(uploadStatesOf("s1")).toEqual(["uploading", "failed"]);
    runClearMemoryCacheHooks();
    expect(uploadStatesOf("s1")).toBeUndefined();
  });
});
