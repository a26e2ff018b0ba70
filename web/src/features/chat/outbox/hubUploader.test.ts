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
    const here = createHubUploader(cfg("http://hub"), { upload, cache });
    expect((await here.upload(entry(), 0, a)).up.path).toBe("p1");
    expect((await here.upload(entry(), 0, a)).up.path).toBe("p1");
    expect((await here.upload(entry(true), 0, a)).up.path).toBe("p2");
    await expect(here.upload(entry(), 0, b)).rejects.toThrow("too big");
    expect((await here.upload(entry(), 0, b)).up.path).toBe("p3");
    expect((await createHubUploader(cfg("http://other"), { upload, cache }).upload(entry(), 0, a)).up.path).toBe("p4");
    expect(requests.map((r) => [r.serverUrl, r.name, r.networkId, r.bytes.length])).toEqual([
      ["http://hub", "a.png", "n1", 3],
      ["http://hub", "a.png", "n1", 3],
      ["http://hub", "b.png", "n1", 3],
      ["http://hub", "b.png", "n1", 3],
      ["http://other", "a.png", "n1", 3],
    ]);
  });

  it.each<[string, unknown, DirectUploadOutcome]>([
    ["storage that sends the file to the Hub's own route", file("a.png"), { kind: "fallback_hub" }],
    ["an attachment with no file at hand", { path: "/tmp/a.png" }, uploaded("never")],
  ])("fails where %s", async (_name, live, outcome) => {
    const uploader = createHubUploader(cfg("http://hub"), { upload: async () => outcome, cache: new WeakMap() });
    await expect(uploader.upload(entry(), 0, live)).rejects.toThrow(HUB_UPLOAD_UNAVAILABLE);
  });
});
