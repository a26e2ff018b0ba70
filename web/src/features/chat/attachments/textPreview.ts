// A text file as its preview shows it: UTF-8 only (a decode error or a NUL
// early on means binary), cut without splitting a surrogate pair.
export const TEXT_PREVIEW_MAX_BYTES = 1048576;
export const TEXT_PREVIEW_MAX_CHARS = 200000;

export type TextPreview = { kind: "text"; text: string; truncated: boolean } | { kind: "binary" } | { kind: "tooLarge" };

export function decodeTextPreview(bytes: Uint8Array): TextPreview {
  if (bytes.byteLength > TEXT_PREVIEW_MAX_BYTES) return { kind: "tooLarge" };
  if (bytes.subarray(0, 8192).includes(0)) return { kind: "binary" };
  let text: string;
  try {
    text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    return { kind: "binary" };
  }
  if (text.length <= TEXT_PREVIEW_MAX_CHARS) return { kind: "text", text, truncated: false };
  let end = TEXT_PREVIEW_MAX_CHARS;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end--;
  return { kind: "text", text: text.slice(0, end), truncated: true };
}

export const formatAudioTime = (seconds: number): string => {
  const s = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
};

export const AUDIO_PLAYBACK_RATES = [1, 1.25, 1.5, 2] as const;
export const nextRate = (rate: number) => AUDIO_PLAYBACK_RATES[(AUDIO_PLAYBACK_RATES.indexOf(rate as 1) + 1) % AUDIO_PLAYBACK_RATES.length];

// A long name shortened in the middle, its extension kept.
export function middleEllipsis(name: string, max: number): string {
  const chars = Array.from(name);
  if (chars.length <= max) return name;
  const dot = name.lastIndexOf(".");
  const ext = dot > 0 && name.length - dot <= 8 ? Array.from(name.slice(dot)) : [];
  const room = Math.max(2, max - ext.length - 1);
  const head = Math.ceil(room / 2);
  return chars.slice(0, head).join("") + "…" + chars.slice(chars.length - ext.length - (room - head), chars.length - ext.length).join("") + ext.join("");
}
