import { beforeAll, describe, expect, it } from "vitest";
import { RedirectRefusedError } from "#/hub/providers/transport";
import { setLanguagePreference } from "#/i18n/translate";
import "./texts";
import { AsrError, asrErrorMessage, chooseRoute, transcribeWav, type FetchLike } from "./asr";
import { chooseRecognitionSource, mergeOnSave, type SpeechCredentials, type VoiceForm } from "./credentials";
import { encodeWav } from "./pcm";

beforeAll(() => setLanguagePreference("zh"));

const appToken: SpeechCredentials = { appId: "app-1", accessToken: "tok-abcd", endpoint: "https://asr.example/flash" };
const apiKey: SpeechCredentials = { appId: "", accessToken: "key-wxyz", endpoint: "" };
const wav = encodeWav(new Int16Array(16000));

function fake(status: number, headers: Record<string, string>, body: unknown = {}) {
  const calls: Array<{ url: string; init: RequestInit & { maxRedirections?: number } }> = [];
  const read = { body: false };
  const impl: FetchLike = async (url, init) => {
    calls.push({ url, init });
    const response = new Response(JSON.stringify(body), { status, headers });
    const json = response.json.bind(response);
    response.json = () => {
      read.body = true;
      return json();
    };
    return response;
  };
  return { impl, calls, read };
}

async function outcome(status: number, code: string, body: unknown = { result: { text: " 你好 " } }) {
  try {
    return await transcribeWav(appToken, wav, { fetchImpl: fake(status, code ? { "X-Api-Status-Code": code } : {}, body).impl });
  } catch (e) {
    return e instanceof AsrError ? `!${e.code}${e.upstream ? `:${e.upstream}` : ""}` : `!${String(e)}`;
  }
}

describe("transcribeWav", () => {
  it.each([
    [200, "20000000", "你好"],
    [200, "20000003", ""],
    [200, "45000002", ""],
    [200, "45000151", "!bad_audio"],
    [200, "55000031", "!rate_limited"],
    [401, "", "!auth_failed"],
    [403, "", "!not_enabled"],
    [429, "", "!rate_limited"],
    [500, "", "!upstream_error:500"],
    [200, "45000001", "!upstream_error:45000001"],
    [302, "", "!upstream_error:302"],
  ])("status %i code %s -> %s", async (status, code, expected) => {
    expect(await outcome(status, code)).toBe(expected);
  });

  it("a redirect the transport refused is an upstream error with its status", async () => {
    const refused: FetchLike = async () => {
      throw new RedirectRefusedError(307);
    };
    await expect(transcribeWav(appToken, wav, { fetchImpl: refused })).rejects.toMatchObject({ code: "upstream_error", upstream: "307" });
  });

  it("a 2xx without result text is an upstream error", async () => {
    expect(await outcome(200, "20000000", { result: {} })).toBe("!upstream_error:20000000");
  });

  it("never reads the body of a redirect and never lets the transport follow it", async () => {
    const f = fake(302, { Location: "http://127.0.0.1:9/elsewhere" });
    await expect(transcribeWav(appToken, wav, { fetchImpl: f.impl })).rejects.toThrow();
    expect(f.read.body).toBe(false);
    expect(f.calls[0].init.maxRedirections).toBe(0);
  });

  it.each([
    ["app-token", appToken, { "X-Api-App-Key": "app-1", "X-Api-Access-Key": "tok-abcd" }, ["X-Api-Key"]],
    ["api-key", apiKey, { "X-Api-Key": "key-wxyz" }, ["X-Api-App-Key", "X-Api-Access-Key"]],
  ])("sends the %s headers and the fixed recognition headers", async (_mode, creds, auth, absent) => {
    const f = fake(200, { "X-Api-Status-Code": "20000000" }, { result: { text: "x" } });
    await transcribeWav(creds, wav, { fetchImpl: f.impl, requestId: "11111111-2222-4333-8444-555555555555" });
    const headers = f.calls[0].init.headers as Record<string, string>;
    expect(headers).toMatchObject({ ...auth, "X-Api-Resource-Id": "volc.bigasr.auc_turbo", "X-Api-Sequence": "-1", "X-Api-Request-Id": "11111111-2222-4333-8444-555555555555" });
    for (const name of absent) expect(headers[name]).toBeUndefined();
    const body = JSON.parse(String(f.calls[0].init.body));
    expect(body.audio.format).toBe("wav");
    expect(body.request).toEqual({ model_name: "bigmodel", enable_itn: true, enable_punc: true });
    expect(f.calls[0].url).toBe(creds.endpoint || "https://openspeech.bytedance.com/api/v3/auc/bigmodel/recognize/flash");
  });

  it("refuses before any request: no token, a WAV over 2 500 000 bytes, a bad endpoint", async () => {
    const f = fake(200, {});
    await expect(transcribeWav(null, wav, { fetchImpl: f.impl })).rejects.toMatchObject({ code: "not_configured" });
    await expect(transcribeWav(appToken, new Uint8Array(2_500_001), { fetchImpl: f.impl })).rejects.toMatchObject({ code: "too_long" });
    await expect(transcribeWav({ ...appToken, endpoint: "http://10.0.0.1/x" }, wav, { fetchImpl: f.impl })).rejects.toMatchObject({ code: "bad_endpoint" });
    expect(f.calls).toEqual([]);
  });

  it("an abort is a network failure, the deadline a timeout", async () => {
    const hang: FetchLike = (_url, init) =>
      new Promise((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
    const controller = new AbortController();
    const aborted = transcribeWav(appToken, wav, { fetchImpl: hang, signal: controller.signal });
    controller.abort();
    await expect(aborted).rejects.toMatchObject({ code: "network" });
    await expect(transcribeWav(appToken, wav, { fetchImpl: hang, timeoutMs: 5 })).rejects.toMatchObject({ code: "timeout" });
  });
});

describe("asrErrorMessage", () => {
  it.each([
    ["not_configured", "", "app-token", "未配置语音识别"],
    ["auth_failed", "", "app-token", "鉴权失败：App ID 或 Access Token 不对"],
    ["auth_failed", "", "api-key", "鉴权失败：API Key 不对"],
    ["not_enabled", "", "api-key", "服务未开通：请在开通管理里开通 录音文件识别大模型-极速版（资源 ID volc.bigasr.auc_turbo）"],
    ["too_long", "", "api-key", "一次最多说 60 秒"],
    ["too_short", "", "api-key", "说话时间太短"],
    ["bad_audio", "", "api-key", "音频格式不被接受"],
    ["rate_limited", "", "api-key", "语音识别请求太频繁,稍后再试"],
    ["timeout", "", "api-key", "网络失败：语音识别超时，请重试"],
    ["network", "", "api-key", "网络失败：连不上语音识别服务，检查网络"],
    ["bad_endpoint", "", "api-key", "语音识别接口地址无效"],
    ["upstream_error", "45000001", "api-key", "语音识别失败(45000001)"],
    ["upstream_error", "", "api-key", "语音识别失败"],
  ] as const)("%s %s %s", (code, upstream, mode, text) => {
    expect(asrErrorMessage(code, upstream, mode)).toBe(text);
  });
});

describe("chooseRoute", () => {
  it.each([
    ["stream", "desktop", false, "flash"],
    ["stream", "web", false, "flash"],
    ["stream", "android", false, "stream"],
    ["stream", "ios", true, "flash"],
    ["flash", "ios", false, "flash"],
  ] as const)("%s on %s (unavailable %s) -> %s", (mode, platform, streamUnavailable, route) => {
    expect(chooseRoute({ mode, platform, streamUnavailable })).toBe(route);
  });
});

const form = (over: Partial<VoiceForm>): VoiceForm => ({ mode: "app-token", appId: "app-1", secret: "tok", endpoint: "", streamEndpoint: "", streamResourceId: "", ...over });

describe("mergeOnSave", () => {
  it.each([
    ["api key missing", null, form({ mode: "api-key", secret: "" }), "voiceForm.err.apiKey"],
    ["api key with a blank", null, form({ mode: "api-key", secret: "ab cd" }), "voiceForm.err.apiKeyBlank"],
    ["app id missing", null, form({ appId: "" }), "voiceForm.err.appId"],
    ["app id of 65 characters", null, form({ appId: "a".repeat(65) }), "voiceForm.err.appIdChars"],
    ["app id with a dot", null, form({ appId: "a.b" }), "voiceForm.err.appIdChars"],
    ["token missing", null, form({ secret: "" }), "voiceForm.err.token"],
    ["token with a line break", null, form({ secret: "ab\ncd" }), "voiceForm.err.tokenBlank"],
    ["endpoint with user and password", null, form({ endpoint: "https://u:p@h/x" }), "voiceForm.err.endpoint"],
    ["plain http to another machine", null, form({ endpoint: "http://10.0.0.1/x" }), "voiceForm.err.endpoint"],
    ["endpoint with a fragment", null, form({ streamEndpoint: "https://h/x#y" }), "voiceForm.err.endpoint"],
    ["a fifth stream resource id", null, form({ streamResourceId: "volc.bigasr.sauc.other" }), "voiceForm.err.streamResource"],
  ])("refuses %s", (_name, stored, f, key) => {
    expect(mergeOnSave(stored, f)).toEqual({ ok: false, key });
  });

  it("accepts a loopback http endpoint and keeps a stored secret left empty in the same mode", () => {
    expect(mergeOnSave(appToken, form({ secret: "", endpoint: "http://127.0.0.1:9/x" }))).toEqual({ ok: true, value: { appId: "app-1", accessToken: "tok-abcd", endpoint: "http://127.0.0.1:9/x" } });
  });
  it("does not carry a secret across a change of mode", () => {
    expect(mergeOnSave(appToken, form({ mode: "api-key", secret: "" }))).toEqual({ ok: false, key: "voiceForm.err.apiKey" });
  });
});

describe("credential order", () => {
  const grant = { available: true as const, label: "豆包" };
  it.each([
    ["own credentials win over everything", appToken, grant, apiKey, "personal"],
    ["the Hub's recognition grant before distributed credentials", null, grant, apiKey, "hubModel"],
    ["distributed credentials last", null, { available: false as const }, apiKey, "hubCredentials"],
    ["nothing", null, null, null, "none"],
  ])("%s", (_name, own, asrGrant, hubCredentials, kind) => {
    expect(chooseRecognitionSource({ own, asrGrant, hubCredentials }).kind).toBe(kind);
  });
});
