import { describe, expect, it } from "vitest";
import type { DirectUploadOutcome, DirectUploadRequest } from "#/hub/uploads/direct";
import type { HubConfig } from "#/hub/config";
import type { OutboxEntry } from "./entry";
import { createHubUploader, HUB_UPLOAD_UNAVAILABLE, type UploadCache } from "./hubUploader";

const cfg = (serverUrl: string) => ({ serverUrl, token: "tok", networkId: "n1" }) as HubConfig;
const file = (name: string) => ({ name, type: "image/png", arrayBuffer: async () => new Uint8Array([1, 2, 3]).buffer });
const entry = (original = false): OutboxEntry => ({
  id: "dreq_" + "0".repeat(32),
  alias: "bot",
  content: "x",
  createdAt: 0,
  state: "pending",
  hadImage: true,
  attachments: [{ fileName: "a.png", mimeType: "image/png" }],
  priority: "normal",
  original,
});
const uploaded = (path: string): DirectUploadOutcome => ({ kind: "uploaded", file: { file_id: path, path, url: "/f/" + path, size: 3, mime: "image/png" } });

describe("attachment uploads through the Hub's storage", () => {
  it("uploads a picked file once per server and uncompressed flag, and tries a failed one afresh", async () => {
    const outcomes: DirectUploadOutcome[] = [uploaded("p1"), uploaded("p2"), { kind: "error", error: "too_large", message: "too big" }, uploaded("p3"), uploaded("p4")];
    const requests: DirectUploadRequest[] = [];
    const cache: UploadCache = new WeakMap();
    const upload = async (r: DirectUploadRequest) => {
      requests.push(r);
      return outcomes.shift() as DirectUploadOutcome;
    };
    const a = file("a.png");
    const b = file("b.png");
    const here = createHubUploader(cfg("http://hub"), { upload, cache, directStorageEnabled: () => true });
    expect((await here.upload(entry(), 0, a)).up.path).toBe("p1");
    expect((await here.upload(entry(), 0, a)).up.path).toBe("p1");
    expect((await here.upload(entry(true), 0, a)).up.path).toBe("p2");
    await expect(here.upload(entry(), 0, b)).rejects.toThrow("too big");
    expect((await here.upload(entry(), 0, b)).up.path).toBe("p3");
    expect((await createHubUploader(cfg("http://other"), { upload, cache, directStorageEnabled: () => true }).upload(entry(), 0, a)).up.path).toBe("p4");
    expect(requests.map((r) => [r.serverUrl, r.name, r.networkId, r.bytes.length])).toEqual([
      ["http://hub", "a.png", "n1", 3],
      ["http://hub", "a.png", "n1", 3],
      ["http://hub", "b.png", "n1", 3],
      ["http://hub", "b.png", "n1", 3],
      ["http://other", "a.png", "n1", 3],
    ]);
  });

  it("fails an attachment with no file at hand", async () => {
    const uploader = createHubUploader(cfg("http://hub"), { upload: async () => uploaded("never"), cache: new WeakMap() });
    await expect(uploader.upload(entry(), 0, { path: "/tmp/a.png" })).rejects.toThrow(HUB_UPLOAD_UNAVAILABLE);
  });

  it.each<[string, boolean | null, DirectUploadOutcome | null]>([
    ["storage hands the file back to the Hub", true, { kind: "fallback_hub" }],
    ["storage is not known yet and the Hub has no direct path", null, { kind: "fallback_hub" }],
    ["storage is off: no presign at all", false, null],
  ])("posts a multipart form to the Hub's own route when %s", async (_name, enabled, outcome) => {
    const presigns: DirectUploadRequest[] = [];
    const posts: Array<[string, RequestInit]> = [];
    const uploader = createHubUploader(cfg("http://hub"), {
      upload: async (r) => {
        presigns.push(r);
        return outcome as DirectUploadOutcome;
      },
      fetch: async (url, init) => {
        posts.push([url, init]);
        return new Response(JSON.stringify({ ok: true, file_id: "0f0e-id", path: "uploads/0f0e-id", url: "/api/files/0f0e-id", size: 3, mime: "image/png" }));
      },
      directStorageEnabled: () => enabled,
      cache: new WeakMap(),
    });
    expect((await uploader.upload(entry(), 0, file("a.png"))).up).toMatchObject({ file_id: "0f0e-id", url: "/api/files/0f0e-id" });
    expect(presigns).toHaveLength(outcome ? 1 : 0);
    expect(posts).toHaveLength(1);
    const [url, init] = posts[0];
    expect(url).toBe("http://hub/api/files?network_id=n1");
    expect(init.headers).toEqual({ Authorization: "Bearer tok" });
    const form = init.body as FormData;
    expect((form.get("file") as File).name).toBe("a.png");
  });

  it.each([
    [{ ok: false, error: "payload_too_large", limit_bytes: 12582912 }, 413, "文件超过 12MB 上限"],
    [{ ok: false, error: "rate_limited" }, 429, "上传太频繁，稍后再试"],
    [{ ok: false, error: "unauthorized" }, 401, "登录已失效，请重新登录"],
    [{ ok: false, error: "disk_full" }, 507, "disk_full"],
    ["<html>", 502, "HTTP 502"],
  ])("names the Hub's refusal %j", async (body, status, text) => {
    const uploader = createHubUploader(cfg("http://hub"), {
      fetch: async () => new Response(typeof body === "string" ? body : JSON.stringify(body), { status }),
      directStorageEnabled: () => false,
      cache: new WeakMap(),
    });
    await expect(uploader.upload(entry(), 0, file("a.png"))).rejects.toThrow(text);
  });
});

describe("files for a node on this computer", () => {
  const big = () => new File([new Uint8Array(12582913)], "dump.bin", { type: "application/octet-stream" });
  const small = () => new File([new Uint8Array(10)], "a.txt", { type: "text/plain" });
  const staged = (name: string) => ({ name, mime: "application/octet-stream", up: { path: "inbox/dump.bin", url: "", size: 12582913, mime: "application/octet-stream", local_rel_path: "inbox/dump.bin", local_only: true, local_node_id: "n-local" } });

  it.each([
    ["a file above the Hub's limit is written into the node's workspace", "n-local", big, true, "inbox/dump.bin"],
    ["a file within it still goes through the Hub", "n-local", small, false, "hub"],
    ["a remote node's file goes through the Hub", null, big, false, "hub"],
  ] as const)("%s", async (_, node, make, stages, path) => {
    const calls: string[] = [];
    const uploader = createHubUploader(cfg("http://hub"), {
      cache: new WeakMap(),
      localNode: () => node,
      directStorageEnabled: () => true,
      stageLocal: async (_c, id, blob, name) => {
        calls.push(`${id}:${name}:${blob.size}`);
        return staged(name);
      },
      prepare: async (f) => ({ bytes: new Uint8Array(1), name: f.name, mime: f.type }),
      upload: async () => uploaded("hub"),
    });
    expect((await uploader.upload(entry(), 0, make())).up.path).toBe(path);
    expect(calls.length > 0).toBe(stages);
  });

  it("a node the native side does not find after all leaves the file to the Hub", async () => {
    const uploader = createHubUploader(cfg("http://hub"), {
      cache: new WeakMap(),
      localNode: () => "n-local",
      directStorageEnabled: () => true,
      stageLocal: async () => null,
      prepare: async (f) => ({ bytes: new Uint8Array(1), name: f.name, mime: f.type }),
      upload: async () => uploaded("hub"),
    });
    expect((await uploader.upload(entry(), 0, big())).up.path).toBe("hub");
  });
});
