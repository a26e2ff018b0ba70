// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { appendHubProxyParam, directFileDescriptorUrl } from "./addresses";
import { computeUploadDeadlineMs } from "./deadline";
import { classifyDirectPutError, resolveDirectDownloadTarget, tryDirectUploadBytes, type UploadFetch } from "./direct";

const MB = 1000 * 1000;
const MiB = 1024 * 1024;
const json = (body: unknown, status = 200, type = "application/json") =>
  new Response(JSON.stringify(body), { status, headers: { "content-type": type } });
const plan = (extra: Record<string, unknown> = {}) =>
  json({ ok: true, mode: "direct", file_id: "f1", provider: "s3", upload: { url: "https://store/a", headers: { "x-amz-acl": "private", n: 1 } }, ...extra });
const completed = (extra: Record<string, unknown> = {}) => json({ ok: true, file_id: "f1", ...extra });

type Step = Response | Error | string;
function scripted(steps: Step[]) {
  const fetchImpl = vi.fn<UploadFetch>(async () => {
    const step = steps.shift();
    if (step === undefined) throw new Error("unexpected request");
    if (step instanceof Response) return step;
    throw step;
  });
  return fetchImpl;
}

const upload = (fetchImpl: UploadFetch, size: number, extra: Partial<Parameters<typeof tryDirectUploadBytes>[0]> = {}) =>
  tryDirectUploadBytes({ serverUrl: "http://hub/", token: "tok", networkId: "net", bytes: new Uint8Array(size), name: "a.bin", mime: "application/octet-stream", isPlainBrowser: false, fetchImpl, ...extra });

beforeEach(() => setLanguagePreference("zh"));

describe("upload deadline", () => {
  it.each([
    [30_000_000, undefined, 144441],
    [300_000_000, undefined, 900000],
    [1000, undefined, 120000],
    [Number.NaN, undefined, 120000],
    [0, 2_000_000, 900000],
    [30_000_000, 60000, 60000],
    [30_000_000, Number.NaN, 144441],
    [30_000_000, 200000.4, 200000],
  ])("size %d with base %s", (size, base, ms) => {
    expect(computeUploadDeadlineMs(size, base)).toBe(ms);
  });
});

describe("addresses", () => {
  it.each([
    ["https://h/api/files/abc", "https://h/api/files/abc?proxy=1"],
    ["https://h/api/files/abc?a=1", "https://h/api/files/abc?a=1&proxy=1"],
    ["https://h/api/files/abc?a=1#f", "https://h/api/files/abc?a=1&proxy=1#f"],
    ["https://h/x#frag?proxy=1", "https://h/x?proxy=1#frag?proxy=1"],
    ["https://h/x?proxy=TRUE", "https://h/x?proxy=TRUE"],
    ["https://h/x?a=%2F&proxy=1", "https://h/x?a=%2F&proxy=1"],
    ["https://h/x?proxy=0&b=%20", "https://h/x?proxy=0&b=%20&proxy=1"],
    ["https://h/x?", "https://h/x?proxy=1"],
  ])("proxy parameter on %s", (url, out) => {
    expect(appendHubProxyParam(url)).toBe(out);
  });

  it.each([
    ["https://h/api/files/abcdefgh", "https://h/api/files/abcdefgh/direct"],
    ["https://h/api/files/abcdefgh?x=1#y", "https://h/api/files/abcdefgh/direct"],
    ["https://h/api/files/abc", null],
    ["https://h/api/files/abcdefgh/raw", null],
    ["https://h/api/files/" + "a".repeat(65), null],
  ])("descriptor of %s", (url, out) => {
    expect(directFileDescriptorUrl(url)).toBe(out);
  });
});

describe("direct put errors", () => {
  const stopped = new AbortController();
  stopped.abort();
  it.each([
    ["pooled_fetch/maybe_sent: request timed out", null, "storage_put_timeout", false],
    ["request cancelled", null, "storage_put_timeout", true],
    [new DOMException("x", "AbortError"), null, "storage_put_timeout", false],
    ["connection refused", stopped.signal, "storage_put_timeout", true],
    [new RangeError("Invalid typed array length"), null, "storage_put_local_ipc", true],
    ["pooled_fetch_ipc: frame too large", null, "storage_put_local_ipc", true],
    [new TypeError("Failed to fetch"), null, "storage_put_network", false],
    ["connection refused", null, "storage_put_network", false],
  ])("%s", (error, signal, code, abortLoop) => {
    expect(classifyDirectPutError(error, signal)).toMatchObject({ error: code, abortLoop });
  });
});

describe("direct upload", () => {
  it.each([
    ["404", 5 * MB, json({}, 404), { kind: "fallback_hub" }],
    ["500 for a small file", 5 * MB, json({ error: "boom" }, 500), { kind: "fallback_hub" }],
    ["413 for a small file", 5 * MB, json({ error: "file_too_large", limit_bytes: 4 * MB }, 413), { kind: "error", error: "file_too_large", message: "file_too_large", limitBytes: 4 * MB }],
    ["500 for a 13 MiB file", 13 * MiB, json({ message: "down" }, 500), { kind: "error", error: "HTTP 500", message: "down" }],
    ["no direct mode", 5 * MB, json({ ok: true, mode: "hub" }), { kind: "fallback_hub" }],
    ["no target for a small file", 5 * MB, json({ ok: true, mode: "direct", file_id: "f1" }), { kind: "fallback_hub" }],
    ["no target for a 13 MiB file", 13 * MiB, json({ ok: true, mode: "direct", file_id: "f1" }), { kind: "error", error: "storage_presign_bad_response", message: "外部存储未返回有效上传地址" }],
    ["a lost presign", 5 * MB, new TypeError("offline"), { kind: "fallback_hub" }],
  ])("presign %s", async (_name, size, answer, out) => {
    const fetchImpl = scripted([answer]);
    expect(await upload(fetchImpl, size)).toEqual(out);
    expect(fetchImpl).toHaveBeenCalledTimes(1);
  });

  it("puts the bytes with only the target's headers, then completes", async () => {
    const fetchImpl = scripted([plan(), new Response("", { status: 200 }), completed({ size: 9 })]);
    const out = await upload(fetchImpl, 100);
    expect(out).toEqual({ kind: "uploaded", file: { file_id: "f1", path: "", url: "/api/files/f1", size: 9, mime: "application/octet-stream", storage_provider: "s3" } });
    const [presignUrl, presignInit] = fetchImpl.mock.calls[0];
    expect(presignUrl).toBe("http://hub/api/uploads/presign");
    expect(JSON.parse(String(presignInit.body))).toEqual({
      name: "a.bin",
      mime: "application/octet-stream",
      size: 100,
      sha256: "cd00e292c5970d3c5e2f0ffa5171e555bc46bfc4faddfb4a418b6840b86e79a3",
      network_id: "net",
    });
    const [putUrl, putInit] = fetchImpl.mock.calls[1];
    expect(putUrl).toBe("https://store/a");
    expect(putInit.headers).toEqual({ "x-amz-acl": "private" });
    expect(putInit.body).toBeInstanceOf(Uint8Array);
    expect(putInit.timeoutMs).toBe(120000);
    expect(JSON.parse(String(fetchImpl.mock.calls[2][1].body))).toEqual({ file_id: "f1" });
  });

  it("goes straight to complete when the store has the bytes", async () => {
    const fetchImpl = scripted([plan({ skip_upload: true }), completed()]);
    expect((await upload(fetchImpl, 100)).kind).toBe("uploaded");
    expect(fetchImpl.mock.calls.map((c) => c[0])).toEqual(["http://hub/api/uploads/presign", "http://hub/api/uploads/complete"]);
  });

  it.each([
    ["a 403", new Response("", { status: 403 })],
    ["a 200 that reports Code 403", json({ Code: 403, Message: "denied" })],
    ["a 200 with Success false", json({ Success: false })],
    ["a connection failure", "connection refused"],
  ])("the first target failing with %s, the second is used", async (_name, first) => {
    const fetchImpl = scripted([plan({ fallback_upload: { url: "https://store/b" } }), first, new Response(""), completed()]);
    expect((await upload(fetchImpl, 13 * MiB)).kind).toBe("uploaded");
    expect(fetchImpl.mock.calls[2][0]).toBe("https://store/b");
    expect(fetchImpl.mock.calls[2][1].method).toBe("PUT");
  });

  it.each([
    ["small: falls back", 5 * MB, false, { kind: "fallback_hub", degradedFallback: true }],
    ["small in a browser: falls back for the browser", 5 * MB, true, { kind: "fallback_hub", corsFallback: true }],
    ["large: the last error", 13 * MiB, false, { kind: "error", error: "storage_put_403", message: "直传存储失败（HTTP 403）" }],
  ])("every target failing, %s", async (_name, size, isPlainBrowser, out) => {
    const fetchImpl = scripted([plan(), new Response("", { status: 403 })]);
    expect(await upload(fetchImpl, size, { isPlainBrowser })).toEqual(out);
  });

  it("a cancelled put stops the targets; a small file falls back only while the caller still waits", async () => {
    const twoTargets = () => plan({ fallback_upload: { url: "https://store/b" } });
    const fetchImpl = scripted([twoTargets(), "request cancelled"]);
    expect(await upload(fetchImpl, 5 * MB)).toEqual({ kind: "fallback_hub", degradedFallback: true });
    expect(fetchImpl).toHaveBeenCalledTimes(2);
    const stopped = new AbortController();
    const gone = scripted(["request cancelled"]);
    gone.mockImplementationOnce(async () => {
      stopped.abort();
      return twoTargets();
    });
    expect(await upload(gone, 5 * MB, { signal: stopped.signal })).toEqual({
      kind: "error",
      error: "storage_put_timeout",
      message: "直传外部存储超时或已取消，请检查上行网络后重试",
    });
    expect(gone).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["small", 5 * MB, { kind: "fallback_hub", corsFallback: true }],
    ["large", 13 * MiB, { kind: "error", error: "browser_cookie_forbidden", message: "浏览器环境无法直传超过 12MB 的 ModelScope 文件，请使用桌面客户端或切换为私有阿里云 OSS / AWS S3" }],
  ])("a cookie target in a plain browser, %s, is never sent", async (_name, size, out) => {
    const fetchImpl = scripted([plan({ upload: { url: "https://ms/a", headers: { Cookie: "c" } } })]);
    expect(await upload(fetchImpl, size, { isPlainBrowser: true })).toEqual(out);
    expect(fetchImpl).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["lost, small", 5 * MB, new TypeError("offline"), { kind: "fallback_hub", degradedFallback: true }],
    ["lost, large", 13 * MiB, new TypeError("offline"), { kind: "error", error: "storage_complete_network", message: "完成直传确认失败" }],
    ["a checksum mismatch, large", 13 * MiB, json({ error: "sha256_mismatch" }, 409), { kind: "error", error: "sha256_mismatch", message: "sha256_mismatch" }],
    ["refused, small", 5 * MB, json({ error: "auth_required" }, 401), { kind: "error", error: "auth_required", message: "auth_required" }],
  ])("complete %s", async (_name, size, answer, out) => {
    const fetchImpl = scripted([plan(), new Response(""), answer]);
    expect(await upload(fetchImpl, size)).toEqual(out);
  });
});

describe("direct download", () => {
  const file = "https://hub/api/files/abcdefgh";
  it.each([
    ["a direct reply", json({ ok: true, mode: "direct", url: "https://store/x", headers: { a: "1", b: 2 }, provider: "oss" }), false, { kind: "direct", url: "https://store/x", headers: { a: "1" }, provider: "oss" }],
    ["a cookie in a browser", json({ ok: true, mode: "direct", url: "https://store/x", headers: { COOKIE: "c" } }), true, { kind: "hub" }],
    ["a non-JSON reply", json({ ok: true, mode: "direct", url: "u" }, 200, "text/html"), false, { kind: "hub" }],
    ["a 404", json({}, 404), false, { kind: "hub" }],
  ])("%s", async (_name, answer, isPlainBrowser, out) => {
    const fetchImpl = scripted([answer]);
    expect(await resolveDirectDownloadTarget({ fileUrl: file, token: "tok", isPlainBrowser, fetchImpl })).toEqual(out);
    expect(fetchImpl.mock.calls[0]).toEqual([`${file}/direct`, { headers: { Authorization: "Bearer tok" } }]);
  });
});
