import { describe, expect, it } from "vitest";
import { HubVoiceStore, type Fetcher } from "./hubVoice";
import { hubVoiceScopeKey, parseHubVoiceConfig } from "./snapshot";

const cfg = { serverUrl: "http://hub.test/", token: "tok-0123456789abcdef", networkId: "net-1" };
const base = { ok: true, configured: true, enabled: true, can_use: true, can_manage: false, updated_at: 5, voice_tasks_v1: true, auth_mode: "api-key" };
const grant = (over: Record<string, unknown> = {}) => ({ available: true, revision: "r1", model: "m", label: "豆包", host: "speech.example", ...over });

function hub(answers: Array<[number, unknown] | (() => Promise<Response>)>) {
  const calls: string[] = [];
  const fetcher: Fetcher = async (url) => {
    calls.push(url);
    const next = answers.shift();
    if (!next) throw new Error("unexpected request " + url);
    if (typeof next === "function") return next();
    return new Response(JSON.stringify(next[1]), { status: next[0] });
  };
  return { store: new HubVoiceStore(fetcher), calls };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("hubVoiceScopeKey", () => {
  it.each([
    [cfg, "http://hub.test|net-1|456789abcdef"],
    [{ ...cfg, networkId: undefined }, "http://hub.test||456789abcdef"],
    [{ ...cfg, token: "" }, ""],
    [null, ""],
  ])("%j", (c, key) => {
    expect(hubVoiceScopeKey(c)).toBe(key);
  });
});

describe("parseHubVoiceConfig", () => {
  it.each([
    ["not ok", { ...base, ok: false }, null],
    ["configured not a flag", { ...base, configured: "yes" }, null],
    ["grants for another network", { ...base, speech: { network_id: "net-2", asr: grant() } }, null],
  ])("refuses %s", (_n, body, out) => {
    expect(parseHubVoiceConfig(body, "k", "net-1", "api.x.ai")).toBe(out);
  });
  it.each([
    ["a Grok host that is not the API's", grant({ host: "evil", model: "grok-voice-3.0" }), false],
    ["a model other than the two voice models", grant({ host: "api.x.ai", model: "grok-2" }), false],
    ["the voice model on the API host", grant({ host: "api.x.ai", model: "grok-voice-latest" }), true],
  ])("grok: %s", (_n, grok, available) => {
    const s = parseHubVoiceConfig({ ...base, speech: { network_id: "net-1", grok } }, "k", "net-1", "api.x.ai");
    expect(s?.speech?.grok.available).toBe(available);
  });
  it("a recognition grant makes the service unusable for handed-out keys, and a blank field voids a channel", () => {
    const s = parseHubVoiceConfig({ ...base, speech: { network_id: "net-1", asr: grant(), tts: grant({ label: " " }) } }, "k", "net-1", "api.x.ai");
    expect(s?.canUse).toBe(false);
    expect(s?.speech?.tts).toEqual({ available: false });
  });
});

describe("HubVoiceStore", () => {
  it("a 404 is remembered: a non-forced refresh asks nothing, a forced one asks", async () => {
    const { store, calls } = hub([[404, {}], [404, {}]]);
    store.setActive(cfg);
    await settle();
    await store.refresh({ force: false });
    expect(calls.length).toBe(1);
    await store.refresh({ force: true });
    expect(calls.length).toBe(2);
    expect(store.get().supported).toBe(false);
  });

  it("drops an answer that arrives after a scope change", async () => {
    let release: (r: Response) => void = () => {};
    const { store } = hub([() => new Promise<Response>((r) => (release = r)), [404, {}]]);
    store.setActive(cfg);
    store.setActive({ ...cfg, networkId: "net-2" });
    release(new Response(JSON.stringify(base), { status: 200 }));
    await settle();
    expect(store.get().scopeKey).toBe(hubVoiceScopeKey({ ...cfg, networkId: "net-2" }));
    expect(store.get().enabled).toBe(false);
  });

  it("an unchanged answer does not notify", async () => {
    const { store } = hub([[200, { ...base, can_use: false }], [200, { ...base, can_use: false }]]);
    let told = 0;
    store.subscribe(() => (told += 1));
    store.setActive(cfg);
    await settle();
    const after = told;
    await store.refresh({ force: true });
    expect(told).toBe(after);
  });

  it("two concurrent credential reads make one request, and the token stays out of the snapshot", async () => {
    const creds = { ok: true, credentials: { access_token: "hub-secret-token", auth_mode: "api-key", endpoint: "" }, updated_at: 5 };
    const { store, calls } = hub([[200, base], [200, creds]]);
    store.setActive(cfg);
    await settle();
    const [a, b] = await Promise.all([store.ensureCredentials(), store.ensureCredentials()]);
    expect(a?.accessToken).toBe("hub-secret-token");
    expect(b).toBe(a);
    expect(calls.filter((u) => u.includes("/credentials")).length).toBe(1);
    expect(JSON.stringify(store.get())).not.toContain("hub-secret-token");
  });

  it.each([
    [409, { enabled: false }],
    [403, { canUse: false }],
  ])("credentials answered %i mark the snapshot", async (status, marked) => {
    const { store } = hub([[200, base], [status, {}]]);
    store.setActive(cfg);
    await settle();
    await settle();
    expect(store.get()).toMatchObject(marked);
    expect(store.credentials()).toBeNull();
  });
});

describe("the realtime grant watch", () => {
  const grok = grant({ host: "api.x.ai", model: "grok-voice-latest", revision: "g1" });
  // Keys are not handed out here, so the only requests are the reads.
  const withGrok = (over: Record<string, unknown> = {}, grokOver: Record<string, unknown> = {}) => ({
    ...base,
    can_use: false,
    speech: { network_id: "net-1", asr: { available: false }, tts: { available: false }, grok: { ...grok, ...grokOver } },
    ...over,
  });
  const netDown = () => Promise.reject(new TypeError("network"));

  it.each([
    { name: "the same grant", answer: [200, withGrok()], verdict: "same" },
    { name: "a new revision", answer: [200, withGrok({}, { revision: "g2" })], verdict: "changed" },
    { name: "voice tasks withdrawn", answer: [200, withGrok({ voice_tasks_v1: false })], verdict: "changed" },
    { name: "a refusal", answer: [403, {}], verdict: "changed" },
    { name: "a Hub error", answer: [502, {}], verdict: "lost" },
    { name: "no answer", answer: netDown, verdict: "lost" },
  ])("$name is $verdict", async ({ answer, verdict }) => {
    // The changed cases read the configuration again afterwards.
    const { store, calls } = hub([[200, withGrok()], answer as [number, unknown] | (() => Promise<Response>), [200, withGrok()]]);
    store.setActive(cfg);
    await settle();
    const capture = store.capture("grok")!;
    expect(capture.grant.revision).toBe("g1");
    expect(await store.checkGrant(capture)).toBe(verdict);
    // Never the snapshot: the watch asked the Hub.
    expect(calls.length).toBeGreaterThanOrEqual(2);
  });

  it("a grant that moved on in the page is changed without asking", async () => {
    const { store, calls } = hub([[200, withGrok()], [200, withGrok({}, { revision: "g2" })]]);
    store.setActive(cfg);
    await settle();
    const capture = store.capture("grok")!;
    await store.refresh({ force: true });
    expect(await store.checkGrant(capture)).toBe("changed");
    expect(calls.length).toBe(2);
  });
});
