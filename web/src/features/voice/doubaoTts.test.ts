import { afterEach, describe, expect, it } from "vitest";
import { canUsePersonalDoubaoTts, markPersonalDoubaoTtsUnavailable, resetPersonalDoubaoTtsState, resolveDoubaoTtsResourceIds, synthesizeDoubaoTts, TTS_AUDIO_MAX_BYTES } from "./doubaoTts";

const key = { appId: "", accessToken: "key-0123456789abcdef", endpoint: "" };
const app = { appId: "app42", accessToken: "tok-0123456789abcdef", endpoint: "" };
const ID3 = [0x49, 0x44, 0x33, 4, 0, 0, 1, 2];
const b64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));
const mp3Reply = () => new Response(Uint8Array.from(ID3), { status: 200, headers: { "Content-Type": "audio/mpeg" } });
const lines = (...rows: unknown[]) => new Response(rows.map((r) => (typeof r === "string" ? r : `data: ${JSON.stringify(r)}`)).join("\n"), { status: 200, headers: { "Content-Type": "text/event-stream" } });

function script(...replies: Array<Response | Error>) {
  const sent: Array<{ url: string; headers: Record<string, string>; body: Record<string, unknown> }> = [];
  const fetchImpl = async (url: string, init: RequestInit) => {
    sent.push({ url, headers: init.headers as Record<string, string>, body: JSON.parse(String(init.body)) });
    const next = replies.shift();
    if (!next) throw new Error("no more replies");
    if (next instanceof Error) throw next;
    return next;
  };
  return { sent, fetchImpl, requestId: () => "rid" };
}

describe("resolveDoubaoTtsResourceIds", () => {
  it.each([
    ["seed-tts-2.0", "zh_female_vv_uranus_bigtts", ["seed-tts-2.0"]],
    ["seed-tts-1.0", "zh_female_vv_uranus_bigtts", ["volc.service_type.10029"]],
    ["volc.service_type.10029", "x", ["volc.service_type.10029"]],
    ["bigmodel", "zh_female_cancan_mars_bigtts", ["volc.service_type.10029", "seed-tts-2.0"]],
    ["bigmodel", "zh_male_x_moon_bigtts", ["volc.service_type.10029", "seed-tts-2.0"]],
    ["bigmodel", "zh_female_vv_uranus_bigtts", ["seed-tts-2.0", "volc.service_type.10029"]],
  ])("%s with %s", (model, speaker, ids) => expect(resolveDoubaoTtsResourceIds(model, speaker)).toEqual(ids));
});

describe("synthesizeDoubaoTts", () => {
  it("sends the text with the key header and gives the MP3 as base64", async () => {
    const s = script(mp3Reply());
    expect(await synthesizeDoubaoTts(key, "  你好  ", s)).toEqual({ ok: true, audio: b64(ID3) });
    expect(s.sent[0].url).toMatch(/\/api\/v3\/tts\/unidirectional$/);
    expect(s.sent[0].headers).toMatchObject({ "X-Api-Key": key.accessToken, "X-Api-Resource-Id": "seed-tts-2.0", "X-Api-Request-Id": "rid" });
    expect(s.sent[0].body).toEqual({ user: { uid: "quillora-app" }, req_params: { text: "你好", speaker: "zh_female_vv_uranus_bigtts", audio_params: { format: "mp3", sample_rate: 24000 } } });
  });

  it("sends the app id twice and the token as the access key in the app-token mode", async () => {
    const s = script(mp3Reply());
    await synthesizeDoubaoTts(app, "你好", s);
    expect(s.sent[0].headers).toMatchObject({ "X-Api-App-Id": "app42", "X-Api-App-Key": "app42", "X-Api-Access-Key": app.accessToken });
    expect(s.sent[0].headers["X-Api-Key"]).toBeUndefined();
  });

  it("moves to the older engine on a retryable refusal and swaps in a voice it has", async () => {
    const s = script(new Response("", { status: 403 }), lines({ code: 0, data: b64(ID3.slice(0, 4)) }, { code: 0, data: b64(ID3.slice(4)) }, "[DONE]"));
    expect(await synthesizeDoubaoTts(key, "你好", s)).toEqual({ ok: true, audio: b64(ID3) });
    expect(s.sent.map((r) => r.headers["X-Api-Resource-Id"])).toEqual(["seed-tts-2.0", "volc.service_type.10029"]);
    expect((s.sent[1].body.req_params as { speaker: string }).speaker).toBe("zh_female_cancan_mars_bigtts");
  });

  it.each([
    ["a retryable header code on the last engine", [new Response("", { status: 200, headers: { "X-Api-Status-Code": "45000000" } })], "seed-tts-2.0", "not_enabled"],
    ["403 with nothing left to try", [new Response("", { status: 403 })], "seed-tts-2.0", "not_enabled"],
    ["retryable body codes on every engine", [lines({ code: 45000030 }), lines({ code: 45000030 })], "bigmodel", "not_enabled"],
    ["429", [new Response("", { status: 429 })], "seed-tts-2.0", "rate_limited"],
    ["401", [new Response("", { status: 401 })], "seed-tts-2.0", "auth_failed"],
    ["502", [new Response("", { status: 502 })], "seed-tts-2.0", "network"],
    ["a header code of the rate family", [new Response("", { status: 200, headers: { "X-Api-Status-Code": "45000292" } })], "seed-tts-2.0", "rate_limited"],
    ["a body code that is not retryable", [lines({ code: 40100000 })], "seed-tts-2.0", "auth_failed"],
    ["a line that is not JSON", [lines("data: oops")], "seed-tts-2.0", "invalid_response"],
    ["no audio at all", [lines({ code: 0 })], "seed-tts-2.0", "invalid_response"],
    ["audio that is not an MP3", [lines({ code: 0, data: b64([0x52, 0x49, 0x46, 0x46, 1]) })], "seed-tts-2.0", "invalid_response"],
    ["a body that echoes the token", [lines({ code: 0, data: b64(ID3), echo: key.accessToken })], "seed-tts-2.0", "invalid_response"],
    ["a network failure", [new TypeError("offline")], "seed-tts-2.0", "network"],
  ])("%s", async (_name, replies, model, error) => {
    expect(await synthesizeDoubaoTts(key, "你好", { ...script(...replies), model })).toMatchObject({ ok: false, error });
  });

  it("refuses audio over its size in pieces", async () => {
    const big = new Uint8Array(TTS_AUDIO_MAX_BYTES / 2 + 3);
    big.set(ID3);
    const piece = btoa(Array.from(big, (b) => String.fromCharCode(b)).join(""));
    expect(await synthesizeDoubaoTts(key, "你好", { ...script(lines({ code: 0, data: piece }, { code: 0, data: piece })), model: "seed-tts-2.0" })).toMatchObject({ ok: false, error: "invalid_response" });
  });

  it.each([
    ["no credentials", null, "你好", "not_configured"],
    ["an empty text", key, "   ", "invalid_response"],
    ["a text over 1 200 characters", key, "字".repeat(1201), "invalid_response"],
  ])("%s is refused before sending", async (_name, creds, text, error) => {
    const s = script();
    expect(await synthesizeDoubaoTts(creds, text, s)).toEqual({ ok: false, error });
    expect(s.sent).toHaveLength(0);
  });
});

describe("personal synthesis availability", () => {
  afterEach(resetPersonalDoubaoTtsState);
  it("is marked per credential and cleared by a reset", () => {
    markPersonalDoubaoTtsUnavailable(key);
    expect(canUsePersonalDoubaoTts(key)).toBe(false);
    expect(canUsePersonalDoubaoTts({ ...key, accessToken: "key-0123456789abcdeX" })).toBe(true);
    resetPersonalDoubaoTtsState();
    expect(canUsePersonalDoubaoTts(key)).toBe(true);
    expect(canUsePersonalDoubaoTts(null)).toBe(false);
  });
});
