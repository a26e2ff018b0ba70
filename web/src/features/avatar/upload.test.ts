// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { fetchCalls, reply, type FetchMock } from "#/hub/fakeFetchCalls";
import { HubRequestError } from "#/hub/account/request";
import { prepareAvatarFile } from "./prepare";
import { AvatarFileError, checkUploadReceipt, postUserAvatarWith } from "./upload";
import { uploadUserAvatarWith, type UploadSteps } from "./uploadSteps";

const cfg = { serverUrl: "http://hub.test/", token: "tok-secret" };
const PNG_HEAD = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52, 0, 0, 2, 0, 0, 0, 1, 0x55];
const pngFile = (bytes = PNG_HEAD, name = "avatar.png") => new File([new Uint8Array(bytes)], name, { type: "image/png" });
const uploaded = "/api/users/u1/avatar/0123456789abcdef.png";

describe("upload receipt", () => {
  it.each([
    ["ok missing", { user_id: "u1", avatar_url: uploaded }],
    ["ok false", { ok: false, user_id: "u1", avatar_url: uploaded }],
    ["another user's id", { ok: true, user_id: "u2", avatar_url: uploaded }],
    ["another user's path", { ok: true, user_id: "u1", avatar_url: "/api/users/u2/avatar/0123456789abcdef.png" }],
    ["a preset instead of the upload", { ok: true, user_id: "u1", avatar_url: "/avatars/avatar-01.webp" }],
    ["an outside address", { ok: true, user_id: "u1", avatar_url: "https://evil.example/api/users/u1/avatar/x.png" }],
    ["not JSON", null],
  ])("%s is a mismatch", (_, answer) => {
    expect(() => checkUploadReceipt(answer, "u1")).toThrow(new HubRequestError("avatar_receipt_mismatch", 0));
  });

  it("names the stored path", () => {
    expect(checkUploadReceipt({ ok: true, user_id: "u1", avatar_url: uploaded }, "u1")).toBe(uploaded);
  });
});

describe("postUserAvatarWith", () => {
  const run = (fetchMock: FetchMock, file: File = pngFile(), userId = "u1") => {
    const forget = vi.fn();
    return { forget, result: postUserAvatarWith(cfg, userId, file, { fetch: fetchMock as never, forget }) };
  };

  it("posts the file as form field `file` with the bearer token only, and drops the who-am-I entry", async () => {
    const fetchMock: FetchMock = vi.fn(() => reply({ ok: true, user_id: "u1", avatar_url: uploaded }));
    const { forget, result } = run(fetchMock);
    await expect(result).resolves.toBe(uploaded);
    const { urlOf, initOf } = fetchCalls(fetchMock);
    expect(urlOf(0)).toBe("http://hub.test/api/auth/me/avatar/upload");
    const init = initOf(0);
    expect(init.method).toBe("POST");
    // A content type of ours would lose the multipart boundary.
    expect(init.headers).toEqual({ Authorization: "Bearer tok-secret" });
    const sent = (init.body as FormData).get("file") as File;
    expect(sent.name).toBe("avatar.png");
    expect(new Uint8Array(await sent.arrayBuffer())).toEqual(new Uint8Array(PNG_HEAD));
    expect(forget).toHaveBeenCalledWith(cfg);
  });

  it.each([
    ["404", 404, "avatar_upload_unsupported"],
    ["405", 405, "avatar_upload_unsupported"],
    ["413", 413, "avatar_upload_failed"],
    ["500", 500, "avatar_upload_failed"],
  ])("a %s answer is %s, with its status, and keeps the cache", async (_, status, message) => {
    const { forget, result } = run(vi.fn(() => reply({ error: "x" }, status)));
    await expect(result).rejects.toMatchObject({ message, status });
    expect(forget).not.toHaveBeenCalled();
  });

  it("refuses a mismatching receipt after the request", async () => {
    const { forget, result } = run(vi.fn(() => reply({ ok: true, user_id: "u2", avatar_url: "/api/users/u2/avatar/a.png" })));
    await expect(result).rejects.toMatchObject({ message: "avatar_receipt_mismatch" });
    expect(forget).not.toHaveBeenCalled();
  });

  it.each([
    ["a blank user id", pngFile(), "", "avatar_identity_missing"],
    ["a user id with surrounding blanks", pngFile(), " u1", "avatar_identity_missing"],
    ["a user id with a slash", pngFile(), "u1/../u2", "avatar_identity_missing"],
    ["a JPEG", new File([new Uint8Array([0xff, 0xd8, 0xff])], "a.jpg", { type: "image/jpeg" }), "u1", "avatar_file_rejected"],
    ["a file typed PNG without the PNG signature", pngFile([1, 2, 3, 4, 5, 6, 7, 8, 9]), "u1", "avatar_file_rejected"],
    ["9 MB", new File([new Uint8Array(9_000_000)], "big.png", { type: "image/png" }), "u1", "avatar_file_rejected"],
    ["an empty file", pngFile([]), "u1", "avatar_file_rejected"],
  ])("%s is refused before any request", async (_, file, userId, message) => {
    const fetchMock: FetchMock = vi.fn(() => reply({}));
    await expect(run(fetchMock, file, userId).result).rejects.toMatchObject({ message });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("gives up after two minutes as a time-out", async () => {
    vi.useFakeTimers();
    try {
      const fetchMock: FetchMock = vi.fn(
        (_url: string, init?: RequestInit) => new Promise<Response>((_, reject) => init?.signal?.addEventListener("abort", () => reject(init.signal?.reason))),
      );
      const { result } = run(fetchMock);
      const seen = expect(result).rejects.toMatchObject({ message: "avatar_upload_timeout" });
      await vi.advanceTimersByTimeAsync(119999);
      expect(fetchMock).toHaveBeenCalledTimes(1);
      await vi.advanceTimersByTimeAsync(1);
      await seen;
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("upload steps", () => {
  const steps = (over: Partial<UploadSteps> = {}) => {
    const log: string[] = [];
    const s: UploadSteps = {
      pick: async () => pngFile(),
      prepare: async (f) => {
        log.push(`prepare ${f.name}`);
        return pngFile();
      },
      upload: async () => {
        log.push("upload");
        return uploaded;
      },
      stage: (stage) => log.push(stage),
      alive: () => true,
      ...over,
    };
    return { s, log };
  };

  it("runs check, prepare, check, upload in order", async () => {
    const { s, log } = steps({ pick: async () => new File([new Uint8Array([1])], "me.jpeg", { type: "" }) });
    await expect(uploadUserAvatarWith(s)).resolves.toBe(uploaded);
    expect(log).toEqual(["preparing", "prepare me.jpeg", "uploading", "upload"]);
  });

  it("does nothing when nothing was picked", async () => {
    const { s, log } = steps({ pick: async () => null });
    await expect(uploadUserAvatarWith(s)).resolves.toBeNull();
    expect(log).toEqual([]);
  });

  it.each([
    ["a GIF", new File([new Uint8Array([1])], "a.gif", { type: "image/gif" }), "type"],
    ["9 MB", new File([new Uint8Array(9_000_000)], "a.png", { type: "image/png" }), "size"],
  ])("refuses %s before preparing it", async (_, file, problem) => {
    const { s, log } = steps({ pick: async () => file });
    await expect(uploadUserAvatarWith(s)).rejects.toMatchObject({ problem });
    expect(log).toEqual([]);
  });

  it("refuses a prepared picture over the limit without uploading it", async () => {
    const { s, log } = steps({ prepare: async () => new File([new Uint8Array(9_000_000)], "avatar.png", { type: "image/png" }) });
    await expect(uploadUserAvatarWith(s)).rejects.toBeInstanceOf(AvatarFileError);
    expect(log).toEqual(["preparing"]);
  });

  it("stops quietly at the step where the page went away", async () => {
    let alive = true;
    const { s, log } = steps({
      prepare: async () => {
        alive = false;
        return pngFile();
      },
      alive: () => alive,
    });
    await expect(uploadUserAvatarWith(s)).resolves.toBeNull();
    expect(log).toEqual(["preparing"]);
  });
});

describe("preparing a picture", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    ["a crafted 8000 × 6000 JPEG header", [0xff, 0xd8, 0xff, 0xc0, 0, 11, 8, 0x17, 0x70, 0x1f, 0x40, 1, 1, 0x11, 0], "a.jpg", "image/jpeg"],
    ["bytes that are no picture", [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15], "a.png", "image/png"],
  ])("refuses %s without decoding it", async (_, bytes, name, type) => {
    const decode = vi.fn();
    vi.stubGlobal("createImageBitmap", decode);
    await expect(prepareAvatarFile(new File([new Uint8Array(bytes)], name, { type }))).rejects.toMatchObject({ problem: "decode" });
    expect(decode).not.toHaveBeenCalled();
  });
});
