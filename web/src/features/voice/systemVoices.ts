// The system's speech voices: which of them read a language well, in what
// order to offer them, and how to name them. The ranking prefers the
// system's premium, enhanced and natural voices and never offers the
// novelty or robotic ones while anything else exists.

export interface SystemVoice {
  id: string;
  name: string;
  lang: string;
  localService: boolean;
  default: boolean;
}

export interface RankedVoice extends SystemVoice {
  score: number;
  languageScore: number;
  blocked: boolean;
}

export const BLOCKED_SCORE = -10_000;
const CHINESE_BASES = new Set(["zh", "cmn", "yue", "wuu"]);

const normTag = (tag: string) => tag.trim().toLowerCase().replace(/_/g, "-");
const subtags = (tag: string) => normTag(tag).split("-").filter(Boolean);
const baseOf = (tag: string) => {
  const b = subtags(tag)[0] ?? "";
  return CHINESE_BASES.has(b) ? "zh" : b;
};

// 0 excludes the voice: it reads another language.
export function languageRegionScore(voiceLang: string, target: string): number {
  const tag = normTag(voiceLang);
  const want = normTag(target);
  if (!tag || baseOf(tag) !== baseOf(want)) return 0;
  const parts = new Set(subtags(tag));
  if (baseOf(want) === "zh") {
    const first = subtags(tag)[0];
    if (tag === "zh-cn" || tag === "cmn-cn" || tag.startsWith("zh-cn-") || tag.startsWith("cmn-cn-") || (parts.has("hans") && parts.has("cn"))) return 1000;
    if (parts.has("hans") || first === "cmn") return 980;
    if (parts.has("sg")) return 920;
    if (tag === "zh") return 900;
    if (parts.has("tw") || parts.has("hant")) return 600;
    if (parts.has("hk") || parts.has("mo") || first === "yue") return 300;
    return 250;
  }
  if (baseOf(want) === "en") {
    if (tag === want || tag === "en-us" || tag.startsWith("en-us-")) return 1000;
    if (tag === "en-gb" || tag.startsWith("en-gb-")) return 960;
    if (tag === "en") return 920;
    if (["en-au", "en-ca", "en-ie", "en-nz"].some((t) => tag === t || tag.startsWith(`${t}-`))) return 840;
    return 760;
  }
  return tag === want ? 1000 : 800;
}

const NOVELTY = [
  "eddy", "flo", "grandma", "grandpa", "reed", "rocko", "sandy", "shelley", "albert", "bad news", "bahh", "bells", "boing", "bubbles",
  "cellos", "good news", "jester", "organ", "superstar", "trinoids", "whisper", "wobble", "zarvox", "fred", "junior", "kathy", "ralph",
];
const NEURAL_NAMES = ["xiaoxiao", "yunxi", "xiaoyi", "yunyang", "xiaochen", "xiaohan", "xiaoxuan", "yunjian", "aria", "jenny", "guy", "ava", "andrew", "emma", "brian", "晓晓", "云希", "晓伊", "云扬"];
const STANDARD_NAMES = [
  // The system writes some names with and some without the hyphen.
  "ting-ting", "tingting", "sin-ji", "sinji", "mei-jia", "meijia", "huihui", "yaoyao", "kangkang", "lili", "yu-shu", "li-mu", "samantha", "allison", "alex", "daniel", "karen",
  "moira", "tessa", "serena", "zoe", "evan", "婷婷", "美佳", "善怡", "慧慧", "瑶瑶", "康康", "普通话", "國語", "粵語", "us english", "uk english",
];

const escape = (w: string) => w.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
// A word of Latin letters stands alone; Chinese names are matched as text.
function hasWord(text: string, word: string): boolean {
  if (!/[a-z]/.test(word)) return text.includes(word);
  return new RegExp(`(^|[^a-z])${escape(word)}([^a-z]|$)`).test(text);
}
const lastDotted = (id: string) => id.toLowerCase().split(".").pop() ?? "";

function isBlocked(v: SystemVoice): boolean {
  const name = v.name.toLowerCase();
  const id = v.id.toLowerCase();
  if (/eloquence|espeak/.test(name) || /eloquence|espeak/.test(id)) return true;
  if (id.includes("hysterical")) return true;
  const tail = lastDotted(v.id);
  return NOVELTY.some((w) => hasWord(name, w) || hasWord(tail, w));
}

export function qualityScore(v: SystemVoice): number {
  if (isBlocked(v)) return BLOCKED_SCORE;
  const name = v.name.toLowerCase();
  const id = v.id.toLowerCase();
  const both = `${name} ${id}`;
  const standard = STANDARD_NAMES.some((w) => hasWord(both, w));
  const siri = hasWord(both, "siri");
  const naturalWord = hasWord(both, "natural") || hasWord(both, "neural");
  const neuralName = NEURAL_NAMES.find((w) => hasWord(both, w));
  const natural = naturalWord || both.includes("online (natural)") || neuralName !== undefined;
  if (hasWord(both, "premium") || both.includes("高级")) return 500 + (standard || siri ? 20 : 0);
  if (hasWord(both, "enhanced") || both.includes("增强")) return 420 + (siri ? 15 : standard || natural ? 10 : 0);
  if (siri) return hasWord(both, "compact") ? 340 : 360;
  if (natural) {
    let bonus = naturalWord ? 20 : 0;
    if (neuralName === "xiaoxiao" || neuralName === "晓晓") bonus += 14;
    else if (neuralName === "yunxi" || neuralName === "xiaoyi" || neuralName === "云希" || neuralName === "晓伊") bonus += 10;
    else if (neuralName) bonus += 6;
    return 300 + bonus;
  }
  if (hasWord(both, "compact")) return 40 + (standard ? 15 : 0);
  if (standard) return 160 + (["ting-ting", "tingting", "婷婷", "samantha"].some((w) => hasWord(both, w)) ? 10 : 0);
  return 80;
}

// Voices of the target language, best first; ties keep the system's order.
export function rankSystemVoices(voices: SystemVoice[], target: string): RankedVoice[] {
  const byId = new Map<string, { voice: RankedVoice; order: number }>();
  voices.forEach((v, order) => {
    const languageScore = languageRegionScore(v.lang, target);
    if (languageScore === 0) return;
    const quality = qualityScore(v);
    const ranked: RankedVoice = { ...v, languageScore, score: languageScore + quality + (v.localService ? 2 : 0), blocked: quality === BLOCKED_SCORE };
    const seen = byId.get(v.id);
    if (!seen) byId.set(v.id, { voice: ranked, order });
    else if (ranked.score > seen.voice.score) byId.set(v.id, { voice: ranked, order: seen.order });
  });
  return [...byId.values()].sort((a, b) => b.voice.score - a.voice.score || a.order - b.order).map((e) => e.voice);
}

export function selectableSystemVoices(ranked: RankedVoice[]): RankedVoice[] {
  const fine = ranked.filter((v) => !v.blocked);
  return fine.length > 0 ? fine : ranked;
}

export interface PickedVoice {
  voice: RankedVoice | null;
  fallback: boolean;
}

// A chosen voice that exists is used whatever its rank.
export function pickSystemVoice(ranked: RankedVoice[], chosenId: string): PickedVoice {
  const id = chosenId.trim();
  const best = selectableSystemVoices(ranked)[0] ?? null;
  if (!id) return { voice: best, fallback: false };
  const chosen = ranked.find((v) => v.id === id);
  return chosen ? { voice: chosen, fallback: false } : { voice: best, fallback: best !== null };
}

const ZH_NAMES: Record<string, string> = {
  "ting-ting": "婷婷", tingting: "婷婷", "mei-jia": "美佳", meijia: "美佳", "sin-ji": "善怡", sinji: "善怡", xiaoxiao: "晓晓", yunxi: "云希", xiaoyi: "晓伊",
  yunyang: "云扬", xiaochen: "晓辰", huihui: "慧慧", yaoyao: "瑶瑶", kangkang: "康康",
};

export function formatSystemVoiceName(v: Pick<SystemVoice, "name" | "id">, chinese: boolean): string {
  const raw = v.name.trim();
  const lower = `${raw} ${v.id}`.toLowerCase();
  const quality = /premium|高级/.test(lower) ? "premium" : /enhanced|增强/.test(lower) ? "enhanced" : /natural|neural/.test(lower) ? "natural" : "";
  let name = raw.replace(/^microsoft\s+/i, "");
  name = name.replace(/\s+-\s+.*$/, "");
  name = name.replace(/\s*online \(natural\)/gi, "");
  name = name.replace(/\s*[(（](premium|enhanced|natural|neural|compact|高级版|高级|增强版|增强|自然)[)）]/gi, "");
  name = name.replace(/\s*[(（][^()（）]*[)）]\s*$/, "").trim();
  const siri = /siri/i.exec(name);
  if (siri) {
    const n = /(\d+)/.exec(name);
    name = n ? `Siri ${n[1]}` : "Siri";
  } else if (chinese) {
    const mapped = ZH_NAMES[name.toLowerCase()];
    if (mapped) name = mapped;
  }
  if (!name) name = raw;
  if (!quality) return name;
  if (chinese) return `${name}（${{ premium: "高级版", enhanced: "增强版", natural: "自然" }[quality]}）`;
  return `${name} (${{ premium: "Premium", enhanced: "Enhanced", natural: "Natural" }[quality]})`;
}

export function formatSystemVoiceOptionLabel(v: RankedVoice, chinese: boolean): string {
  const name = formatSystemVoiceName(v, chinese);
  return v.languageScore >= 1 && v.languageScore <= 899 ? `${name} · ${v.lang}` : name;
}

export const targetLanguage = (chinese: boolean) => (chinese ? "zh-CN" : "en-US");

const fromSynthesis = (v: SpeechSynthesisVoice): SystemVoice => ({ id: v.voiceURI || v.name, name: v.name, lang: v.lang, localService: v.localService, default: v.default });

// The list can be empty until the engine has loaded its voices; its
// voices-changed event is waited for, briefly.
export async function listSystemVoices(synth: SpeechSynthesis | undefined = globalThis.speechSynthesis, waitMs = 350): Promise<SystemVoice[]> {
  if (!synth) return [];
  const now = synth.getVoices();
  if (now.length > 0) return now.map(fromSynthesis);
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer);
      synth.removeEventListener("voiceschanged", done);
      resolve(synth.getVoices().map(fromSynthesis));
    };
    const timer = setTimeout(done, waitMs);
    synth.addEventListener("voiceschanged", done);
  });
}
