// Outside speech hosts. Production bases are fixed https/wss constants; only
// the e2e build reads loopback overrides from page storage (the dist check
// refuses a production bundle that names the key).
export const PRODUCTION_HOSTS = {
  asrEndpoint: "https://openspeech.bytedance.com/api/v3/auc/bigmodel/recognize/flash",
  ttsBase: "https://openspeech.bytedance.com",
  grokOrigin: "wss://api.x.ai",
} as const;

export type VoiceHosts = { asrEndpoint: string; ttsBase: string; grokOrigin: string };

function e2eOverrides(): Partial<VoiceHosts> {
  if (import.meta.env.MODE !== "e2e") return {};
  try {
    const raw = globalThis.localStorage?.getItem("ravo_e2e_voice_hosts_v1");
    const value: unknown = raw ? JSON.parse(raw) : null;
    if (!value || typeof value !== "object") return {};
    const out: Partial<VoiceHosts> = {};
    for (const key of ["asrEndpoint", "ttsBase", "grokOrigin"] as const) {
      const v = (value as Record<string, unknown>)[key];
      if (typeof v === "string" && /^(https?|wss?):\/\/(127\.0\.0\.1|localhost)(:\d+)?(\/|$)/.test(v)) out[key] = v;
    }
    return out;
  } catch {
    return {};
  }
}

export function voiceHosts(): VoiceHosts {
  return { ...PRODUCTION_HOSTS, ...e2eOverrides() };
}

const LOOPBACK = new Set(["127.0.0.1", "[::1]", "localhost"]);

// An outside endpoint that may carry a speech token: absolute, https (plain
// http only on this machine), no user or password, no fragment.
export function endpointAllowed(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.username || url.password || url.hash || text.includes("#")) return false;
  if (url.protocol === "https:") return true;
  return url.protocol === "http:" && LOOPBACK.has(url.hostname);
}
