import { describe, expect, it } from "vitest";
import { formatSystemVoiceName, formatSystemVoiceOptionLabel, languageRegionScore, listSystemVoices, pickSystemVoice, qualityScore, rankSystemVoices, selectableSystemVoices, type SystemVoice } from "./systemVoices";

const voice = (name: string, lang: string, extra: Partial<SystemVoice> = {}): SystemVoice => ({ id: extra.id ?? `v.${name}`, name, lang, localService: false, default: false, ...extra });

describe("languageRegionScore", () => {
  it.each([
    ["zh-CN", "zh-CN", 1000],
    ["zh_CN", "zh-CN", 1000],
    ["cmn-Hans-CN", "zh-CN", 1000],
    ["zh-Hans", "zh-CN", 980],
    ["cmn", "zh-CN", 980],
    ["zh-SG", "zh-CN", 920],
    ["zh", "zh-CN", 900],
    ["zh-TW", "zh-CN", 600],
    ["zh-Hant-HK", "zh-CN", 600],
    ["zh-HK", "zh-CN", 300],
    ["yue", "zh-CN", 300],
    ["wuu", "zh-CN", 250],
    ["en-US", "zh-CN", 0],
    ["en-US", "en-US", 1000],
    ["en-US-x-sfg", "en-US", 1000],
    ["en-GB", "en-US", 960],
    ["en", "en-US", 920],
    ["en-AU", "en-US", 840],
    ["en-IN", "en-US", 760],
    ["zh-CN", "en-US", 0],
    ["fr-FR", "fr-FR", 1000],
    ["fr-CA", "fr-FR", 800],
  ])("%s for %s → %i", (lang, target, score) => expect(languageRegionScore(lang, target)).toBe(score));
});

describe("qualityScore", () => {
  it.each([
    ["a novelty voice by name", voice("Bad News", "en-US"), -10_000],
    ["a novelty voice by the id's last part", voice("Voice 7", "en-US", { id: "com.apple.speech.synthesis.voice.Zarvox" }), -10_000],
    ["eSpeak", voice("eSpeak Chinese", "zh"), -10_000],
    ["a word inside another word is not a novelty", voice("Organa Standard", "en-US"), 80],
    ["premium standard", voice("Tingting (Premium)", "zh-CN", { id: "com.apple.voice.premium.zh-CN.Tingting" }), 520],
    ["enhanced Siri", voice("Siri Voice 2 (Enhanced)", "zh-CN"), 435],
    ["enhanced in Chinese", voice("婷婷（增强版）", "zh-CN"), 430],
    ["Siri compact", voice("Siri Voice 1 compact", "zh-CN"), 340],
    ["a natural neural voice", voice("Microsoft Xiaoxiao Online (Natural) - Chinese (Mainland)", "zh-CN"), 334],
    ["a neural name alone", voice("Yunyang", "zh-CN"), 306],
    ["compact standard", voice("Samantha compact", "en-US"), 55],
    ["standard with its bonus", voice("Samantha", "en-US"), 170],
    ["standard", voice("Daniel", "en-GB"), 160],
    ["anything else", voice("Voice 12", "en-US"), 80],
  ])("%s", (_name, v, score) => expect(qualityScore(v)).toBe(score));
});

describe("ranking and picking", () => {
  const voices = [
    voice("Voice 12", "zh-CN"),
    voice("Tingting", "zh-CN", { id: "tt" }),
    voice("Microsoft Xiaoxiao Online (Natural) - Chinese (Mainland)", "zh-CN", { id: "xx" }),
    voice("Samantha", "en-US"),
    voice("Sinji", "zh-HK", { id: "sj", localService: true }),
    voice("Tingting", "zh-CN", { id: "tt", localService: true }),
  ];

  it("orders by score, drops other languages and keeps a duplicate's better copy at its first place", () => {
    const ranked = rankSystemVoices(voices, "zh-CN");
    expect(ranked.map((v) => v.id)).toEqual(["xx", "tt", "v.Voice 12", "sj"]);
    expect(ranked.find((v) => v.id === "tt")?.localService).toBe(true);
  });

  it("ties keep the system's order", () => {
    const ranked = rankSystemVoices([voice("A", "zh-CN", { id: "a" }), voice("B", "zh-CN", { id: "b" })], "zh-CN");
    expect(ranked.map((v) => v.id)).toEqual(["a", "b"]);
  });

  it("offers blocked voices only when nothing else exists", () => {
    const onlyNovelty = rankSystemVoices([voice("Bubbles", "en-US")], "en-US");
    expect(selectableSystemVoices(onlyNovelty)).toHaveLength(1);
    const mixed = rankSystemVoices([voice("Bubbles", "en-US"), voice("Alex", "en-US")], "en-US");
    expect(selectableSystemVoices(mixed).map((v) => v.name)).toEqual(["Alex"]);
  });

  it.each([
    ["no choice gives the best", "", "xx", false],
    ["a chosen voice is used whatever its rank", "sj", "sj", false],
    ["a vanished choice falls back to the best with the notice", "gone", "xx", true],
  ])("%s", (_name, chosen, id, fallback) => {
    const picked = pickSystemVoice(rankSystemVoices(voices, "zh-CN"), chosen);
    expect(picked.voice?.id).toBe(id);
    expect(picked.fallback).toBe(fallback);
  });
});

describe("names", () => {
  it.each([
    ["Microsoft Xiaoxiao Online (Natural) - Chinese (Mainland)", true, "晓晓（自然）"],
    ["Microsoft Xiaoxiao Online (Natural) - Chinese (Mainland)", false, "Xiaoxiao (Natural)"],
    ["Tingting (Enhanced)", true, "婷婷（增强版）"],
    ["Ting-Ting", true, "婷婷"],
    ["Siri Voice 2", false, "Siri 2"],
    ["Siri", true, "Siri"],
    ["Samantha (Premium)", false, "Samantha (Premium)"],
    ["Google 普通话（中国大陆）", true, "Google 普通话"],
  ])("%s (Chinese %s) → %s", (name, chinese, expected) => expect(formatSystemVoiceName({ name, id: name }, chinese)).toBe(expected));

  it("adds the language tag for a voice of a weaker region", () => {
    const [hk] = rankSystemVoices([voice("Sinji", "zh-HK")], "zh-CN");
    expect(formatSystemVoiceOptionLabel(hk, true)).toBe("善怡 · zh-HK");
    expect(formatSystemVoiceOptionLabel(hk, false)).toBe("Sinji · zh-HK");
    const [cn] = rankSystemVoices([voice("Tingting", "zh-CN")], "zh-CN");
    expect(formatSystemVoiceOptionLabel(cn, true)).toBe("婷婷");
  });
});

describe("listSystemVoices", () => {
  it("waits for the engine's voices, but not past its limit", async () => {
    const listeners = new Set<() => void>();
    let list: Array<Partial<SpeechSynthesisVoice>> = [];
    const synth = {
      getVoices: () => list as SpeechSynthesisVoice[],
      addEventListener: (_: string, l: () => void) => listeners.add(l),
      removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    } as unknown as SpeechSynthesis;
    const pending = listSystemVoices(synth, 350);
    list = [{ voiceURI: "u1", name: "Tingting", lang: "zh-CN", localService: true, default: true }];
    for (const l of [...listeners]) l();
    expect(await pending).toEqual([{ id: "u1", name: "Tingting", lang: "zh-CN", localService: true, default: true }]);
    expect(listeners.size).toBe(0);
    list = [];
    expect(await listSystemVoices(synth, 5)).toEqual([]);
  });
});
