import { describe, expect, it, vi } from "vitest";
import type { SpeechCapture } from "./hubVoice";
import { issueGrokVoice, looksLikeMp3, READ_ALOUD_BASE64_MAX, runSpeechModel } from "./speechModels";

const capture = (channel: SpeechCapture["channel"] = "tts", serverUrl = "https://hub.example"): SpeechCapture => ({
  cfg: { serverUrl, token: "tok_abcdef", networkId: "net_1", profileId: "p1" },
  channel,
  grant: { available: true, revision: "r7", model: "m", label: "Hub", host: "speech.example" },
  networkId: "net_1",
  changes: 3,
});

const mp3 = btoa(String.fromCharCode(0x49, 0x44, 0x33, 4, 0, 0, 0, 0, 1, 2, 3, 4));
const json = (status: number, body: unknown) => new Response(body === undefined ? "" : JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

function harness(reply: Response | Error, current = true) {
  const calls: Array<{ url: string; init: RequestInit; noRedirect: boolean }> = [];
  const refresh = vi.fn(async () => ({}) as never);
  const deps = {
    fetch: async (url: string, init: RequestInit, noRedirect: boolean) => {
      calls.push({ url, init, noRedirect });
      if (reply instanceof Error) throw reply;
      return reply;
    },
    store: { isCurrent: () => current, refresh },
    now: () => 1_800_000_000_000,
  };
  return { calls, refresh, deps };
}

describe("runSpeechModel", () => {
  it("posts the channel, revision and text with the bearer token, never following a redirect", async () => {
    const { calls, deps } = harness(json(200, { ok: true, channel: "tts", revision: "r7", mime: "audio/mpeg", audio: mp3 }));
    expect(await runSpeechModel(capture(), { text: "你好" }, undefined, deps)).toEqual({ ok: true, value: mp3 });
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe("https://hub.example/api/voice/models?network_id=net_1");
    expect(calls[0].noRedirect).toBe(true);
    expect((calls[0].init.headers as Record<string, string>).Authorization).toBe("Bearer tok_abcdef");
    expect(JSON.parse(String(calls[0].init.body))).toEqual({ channel: "tts", revision: "r7", text: "你好" });
  });

  it.each([
    ["404", json(404, { ok: false }), "unsupported"],
    ["501", json(501, undefined), "unsupported"],
    ["2xx without JSON", new Response("<html>", { status: 200 }), "unsupported"],
    ["401", json(401, {}), "permission_denied"],
    ["403", json(403, {}), "permission_denied"],
    ["429", json(429, {}), "rate_limited"],
    ["ok false with its error", json(200, { ok: false, error: "no_speech" }), "no_speech"],
    ["500 without an error", json(500, {}), "voice_unavailable"],
    ["another network", json(200, { ok: true, network_id: "net_2", channel: "tts", revision: "r7", mime: "audio/mpeg", audio: mp3 }), "voice_changed"],
    ["another revision", json(200, { ok: true, channel: "tts", revision: "r8", mime: "audio/mpeg", audio: mp3 }), "voice_changed"],
    ["another channel", json(200, { ok: true, channel: "asr", revision: "r7", mime: "audio/mpeg", audio: mp3 }), "voice_changed"],
    ["wrong mime", json(200, { ok: true, channel: "tts", revision: "r7", mime: "audio/wav", audio: mp3 }), "invalid_response"],
    ["not an MP3", json(200, { ok: true, channel: "tts", revision: "r7", mime: "audio/mpeg", audio: btoa("RIFF....WAVE") }), "invalid_response"],
    ["not base64", json(200, { ok: true, channel: "tts", revision: "r7", mime: "audio/mpeg", audio: "SUQz!!!!" }), "invalid_response"],
    ["one character too long", json(200, { ok: true, channel: "tts", revision: "r7", mime: "audio/mpeg", audio: "SUQz" + "A".repeat(READ_ALOUD_BASE64_MAX - 3) }), "invalid_response"],
    ["a network failure", new TypeError("offline"), "voice_unavailable"],
  ])("read-aloud answer: %s", async (_name, reply, error) => {
    const { deps } = harness(reply);
    expect(await runSpeechModel(capture(), { text: "你好" }, undefined, deps)).toEqual({ ok: false, error });
  });

  it("takes the longest read-aloud answer allowed", async () => {
    const audio = "SUQz" + "A".repeat(READ_ALOUD_BASE64_MAX - 4);
    const { deps } = harness(json(200, { ok: true, channel: "tts", revision: "r7", mime: "audio/mpeg", audio }));
    expect((await runSpeechModel(capture(), { text: "长" }, undefined, deps)).ok).toBe(true);
  });

  it.each([
    ["trimmed text", { text: "  打开日志  " }, { ok: true, value: "打开日志" }],
    ["empty text", { text: "   " }, { ok: false, error: "invalid_response" }],
    ["text over 16 000 characters", { text: "字".repeat(16_001) }, { ok: false, error: "invalid_response" }],
  ])("recognition answer: %s", async (_name, body, expected) => {
    const { deps } = harness(json(200, { ok: true, channel: "asr", revision: "r7", ...body }));
    expect(await runSpeechModel(capture("asr"), { audio: "UklGRg==" }, undefined, deps)).toEqual(expected);
  });

  it("drops a good answer that arrives after the grant changed, and reads the grant again on a refusal while it looks current", async () => {
    const late = harness(json(200, { ok: true, channel: "asr", revision: "r7", text: "好" }), false);
    expect(await runSpeechModel(capture("asr"), { audio: "UklGRg==" }, undefined, late.deps)).toEqual({ ok: false, error: "voice_changed" });
    expect(late.refresh).not.toHaveBeenCalled();
    const refused = harness(json(403, {}), true);
    await runSpeechModel(capture("asr"), { audio: "UklGRg==" }, undefined, refused.deps);
    expect(refused.refresh).toHaveBeenCalledWith({ force: true });
  });

  it("refuses to send the token over an address with user info, and an aborted call is cancelled", async () => {
    const withUser = harness(json(200, {}));
    expect(await runSpeechModel(capture("tts", "https://me:pw@hub.example"), { text: "x" }, undefined, withUser.deps)).toEqual({ ok: false, error: "permission_denied" });
    expect(withUser.calls).toHaveLength(0);
    const controller = new AbortController();
    controller.abort();
    const aborted = harness(json(200, {}));
    expect(await runSpeechModel(capture(), { text: "x" }, controller.signal, aborted.deps)).toEqual({ ok: false, error: "cancelled" });
  });
});

describe("issueGrokVoice", () => {
  const secret = "ek_" + "a".repeat(20);
  it.each([
    ["a good secret", { client_secret: secret, expires_at: 1_800_000_060 }, { ok: true, value: { clientSecret: secret, expiresAt: 1_800_000_060 } }],
    ["an expired secret", { client_secret: secret, expires_at: 1_800_000_000 }, { ok: false, error: "invalid_response" }],
    ["fractional seconds", { client_secret: secret, expires_at: 1_800_000_060.5 }, { ok: false, error: "invalid_response" }],
    ["a short secret", { client_secret: "a".repeat(15), expires_at: 1_800_000_060 }, { ok: false, error: "invalid_response" }],
    ["a secret with a blank", { client_secret: "a".repeat(10) + " " + "b".repeat(10), expires_at: 1_800_000_060 }, { ok: false, error: "invalid_response" }],
  ])("%s", async (_name, body, expected) => {
    const { deps } = harness(json(200, { ok: true, channel: "grok", revision: "r7", ...body }));
    expect(await issueGrokVoice(capture("grok"), undefined, deps)).toEqual(expected);
  });

  it("reduces other errors to voice_unavailable", async () => {
    const { deps } = harness(json(200, { ok: false, error: "quota_exceeded" }));
    expect(await issueGrokVoice(capture("grok"), undefined, deps)).toEqual({ ok: false, error: "voice_unavailable" });
  });
});

describe("looksLikeMp3", () => {
  it.each([
    [[0x49, 0x44, 0x33, 0x04], true],
    [[0xff, 0xfb, 0x90, 0x00], true],
    [[0xff, 0x1b, 0x00, 0x00], false],
    [[0x52, 0x49, 0x46, 0x46], false],
  ])("%j → %s", (bytes, expected) => expect(looksLikeMp3(Uint8Array.from(bytes))).toBe(expected));
});
