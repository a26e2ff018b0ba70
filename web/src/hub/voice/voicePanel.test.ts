// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { choosableMembers, featureBody, featureState, modelsFor, parseVoicePanel, sameFeature, voicePanel, type VoiceFeature } from "./voicePanel";

const cfg = { serverUrl: "http://hub/", token: "tok", networkId: "n 1" };
const raw = {
  ok: true,
  network_id: "n 1",
  can_manage: true,
  features: {
    realtime: { enabled: true, source: "grok", model: "grok-voice-latest", members: ["u1", "u1", "", 3] },
    asr: { enabled: false, paused: true, source: "doubao-flash", model: "flash" },
    tts: { enabled: true, source: "doubao-tts", model: "seed-tts-2.0", voice: "zh_female_vv_uranus_bigtts", members: ["u2"] },
  },
  models: [
    { source: "grok", id: "grok-voice-latest", label: "Grok Voice", api: "realtime" },
    { source: "doubao-flash", id: "flash", label: "豆包 · 极速版", api: "asr" },
    { source: "doubao-tts", id: "seed-tts-2.0", api: "tts" },
    { source: "", id: "nameless", api: "asr" },
  ],
  members: [
    { user_id: "u0", name: "Ann", role: "owner" },
    { user_id: "u1", name: "Bea", role: "member" },
    { user_id: "u2", name: "Cai", role: "readonly" },
  ],
  doubao: { key_hint: "…4821", access_token: "never-read" },
};
const panel = parseVoicePanel(raw, "n 1")!;
const feature = (over: Partial<VoiceFeature>): VoiceFeature => ({ key: "asr", enabled: true, paused: false, source: "doubao-flash", model: "flash", voice: "", members: ["u1"], ...over });

beforeEach(() => fetchMock.mockReset());

describe("the voice page's answer", () => {
  it("keeps members once, drops nameless models, and holds only the key's hint", () => {
    expect(panel.features.realtime.members).toEqual(["u1"]);
    expect(panel.features.asr).toMatchObject({ paused: true, voice: "" });
    expect(panel.models.map((m) => m.label)).toEqual(["Grok Voice", "豆包 · 极速版", "seed-tts-2.0"]);
    expect(panel.doubaoKeyHint).toBe("…4821");
    expect(JSON.stringify(panel)).not.toContain("never-read");
  });

  it.each([
    ["another network", { ...raw, network_id: "n 2" }],
    ["no features", { ...raw, features: null }],
    ["ok false", { ...raw, ok: false }],
  ])("is refused for %s", (_name, body) => {
    expect(parseVoicePanel(body, "n 1")).toBeNull();
  });

  it("offers each feature only the models of its API, and only members who can be chosen", () => {
    expect(modelsFor(panel, "asr").map((m) => m.id)).toEqual(["flash"]);
    expect(modelsFor(panel, "realtime").map((m) => m.id)).toEqual(["grok-voice-latest"]);
    expect(choosableMembers(panel).map((m) => m.userId)).toEqual(["u1"]);
  });

  it.each([
    [{ enabled: true }, "enabled"],
    [{ enabled: false }, "disabled"],
    [{ enabled: true, paused: true }, "paused"],
  ] as const)("state of %o is %s", (over, want) => {
    expect(featureState(feature(over))).toBe(want);
  });
});

describe("saving a feature", () => {
  it.each([
    ["an enabled feature without a model of its API", feature({ model: "seed-tts-2.0" }), "model"],
    ["read-aloud without a voice", feature({ key: "tts", source: "doubao-tts", model: "seed-tts-2.0", voice: "  " }), "voice"],
    ["an enabled feature nobody may use", feature({ members: [] }), "members"],
  ])("is refused for %s", (_name, f, problem) => {
    expect(featureBody(f, panel.models, "")).toEqual({ ok: false, problem });
  });

  it("a disabled feature may be saved unfinished, and the Doubao key goes only with a Doubao source", () => {
    expect(featureBody(feature({ enabled: false, model: "", members: [] }), panel.models, "k")).toEqual({
      ok: true,
      body: { feature: "asr", enabled: false, source: "doubao-flash", model: "", members: [], doubao_key: "k" },
    });
    const grok = featureBody(feature({ key: "realtime", source: "grok", model: "grok-voice-latest" }), panel.models, " key ");
    expect(grok.ok && grok.body.doubao_key).toBeUndefined();
    const tts = featureBody(feature({ key: "tts", source: "doubao-tts", model: "seed-tts-2.0", voice: " v1 ", members: ["b", "a"] }), panel.models, " key ");
    expect(tts).toEqual({ ok: true, body: { feature: "tts", enabled: true, source: "doubao-tts", model: "seed-tts-2.0", voice: "v1", members: ["a", "b"], doubao_key: "key" } });
  });

  it("an unchanged feature is the same whatever the members' order", () => {
    expect(sameFeature(feature({ members: ["a", "b"] }), feature({ members: ["b", "a"] }))).toBe(true);
    expect(sameFeature(feature({}), feature({ model: "other" }))).toBe(false);
  });
});

describe("voicePanel", () => {
  it("reads with GET and saves with PUT on the speech models path", async () => {
    fetchMock.mockImplementation(async () => new Response(JSON.stringify(raw)));
    expect((await voicePanel(cfg)).ok).toBe(true);
    expect(await voicePanel(cfg, { feature: "asr" })).toMatchObject({ ok: true });
    const [[url, get], [, put]] = fetchMock.mock.calls;
    expect(url).toBe("http://hub/api/voice/models?network_id=n%201");
    expect(get?.method).toBe("GET");
    expect(get?.body).toBeUndefined();
    expect(put?.method).toBe("PUT");
    expect(JSON.parse(String(put?.body))).toEqual({ feature: "asr" });
  });

  it.each([
    [404, {}, "unsupported"],
    [403, { error: "forbidden" }, "permission_denied"],
    [400, { ok: false, error: "invalid_model" }, "invalid_model"],
    [500, "oops", "voice_unavailable"],
    [200, { ...raw, network_id: "other" }, "invalid_response"],
  ])("a %i answer is %s", async (status, body, error) => {
    fetchMock.mockImplementation(async () => new Response(typeof body === "string" ? body : JSON.stringify(body), { status }));
    expect(await voicePanel(cfg)).toEqual({ ok: false, error });
  });

  it("asks nothing without a network", async () => {
    expect(await voicePanel({ ...cfg, networkId: "" })).toEqual({ ok: false, error: "permission_denied" });
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
