import { describe, expect, it } from "vitest";
import type { HubConfig } from "#/hub/config";
import type { DirectUploadRequest } from "#/hub/uploads/direct";
import { uploadAttachment } from "./upload";

const cfg = { serverUrl: "http://hub", token: "tok", networkId: "n1" } as HubConfig;
const hubReply = () => new Response(JSON.stringify({ ok: true, file_id: "hubfile01", path: "uploads/hubfile01", url: "/api/files/hubfile01", size: 1, mime: "x/y" }));

describe("the chat upload's own deadline on the direct path", () => {
  // The direct path never answers until it is aborted; the timer fires at once.
  const hanging = (r: DirectUploadRequest) =>
    new Promise<never>((_, reject) => r.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
  const now = (fn: () => void) => {
    queueMicrotask(fn);
    return () => {};
  };

  it.each([
    ["a file above 12 MiB fails with the deadline in seconds", 12582913, "上传 91 秒内没有完成", 0],
    ["a smaller one goes on to the Hub's own upload", 12582912, null, 1],
  ])("%s", async (_, size, error, posts) => {
    let posted = 0;
    const run = uploadAttachment(
      cfg,
      { bytes: new Uint8Array(size), name: "a.bin", mime: "application/octet-stream" },
      {
        direct: hanging,
        directStorageEnabled: () => true,
        deadlineMs: () => 90001,
        setTimer: now,
        fetch: async () => {
          posted++;
          return hubReply();
        },
      },
    );
    if (error) await expect(run).rejects.toThrow(error);
    else await expect(run).resolves.toMatchObject({ file_id: "hubfile01" });
    expect(posted).toBe(posts);
  });

  it("gives the Hub's limit for a direct refusal", async () => {
    const run = uploadAttachment(
      cfg,
      { bytes: new Uint8Array(4), name: "a.bin", mime: "" },
      { direct: async () => ({ kind: "error", error: "payload_too_large", message: "too big", limitBytes: 52428800 }), directStorageEnabled: () => true },
    );
    await expect(run).rejects.toThrow("文件超过 50MB 上限");
  });
});
