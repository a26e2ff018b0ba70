// The chime of a new message: two short sine tones, written here as a WAV
// file (0.42 s, 16 kHz, 8-bit unsigned, mono) in a data address, so it
// plays without a request and under the page's media policy.
const RATE = 16000;
const SAMPLES = 6720;
export const CHIME_MIN_GAP_MS = 800;
const FADE = RATE / 100; // 10 ms

function tone(out: Uint8Array, from: number, to: number, hz: number, level: number): void {
  const n = to - from;
  for (let i = 0; i < n; i++) {
    const fade = Math.min(1, i / FADE, (n - 1 - i) / FADE);
    const v = Math.sin((2 * Math.PI * hz * i) / RATE) * level * fade;
    out[from + i] = Math.max(0, Math.min(255, Math.round(128 + v * 127)));
  }
}

export function chimeWav(): Uint8Array {
  const wav = new Uint8Array(44 + SAMPLES);
  const view = new DataView(wav.buffer);
  const ascii = (at: number, s: string) => [...s].forEach((ch, i) => view.setUint8(at + i, ch.charCodeAt(0)));
  ascii(0, "RIFF");
  view.setUint32(4, 36 + SAMPLES, true);
  ascii(8, "WAVE");
  ascii(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true); // PCM
  view.setUint16(22, 1, true); // mono
  view.setUint32(24, RATE, true);
  view.setUint32(28, RATE, true); // bytes per second
  view.setUint16(32, 1, true); // block align
  view.setUint16(34, 8, true);
  ascii(36, "data");
  view.setUint32(40, SAMPLES, true);
  const pcm = wav.subarray(44);
  pcm.fill(128);
  const split = Math.round(SAMPLES * 0.43);
  tone(pcm, 0, split, 880, 0.45);
  tone(pcm, split, SAMPLES, 1318.5, 0.4);
  return wav;
}

let dataUrl: string | null = null;
export function chimeDataUrl(): string {
  if (!dataUrl) {
    let bin = "";
    for (const b of chimeWav()) bin += String.fromCharCode(b);
    dataUrl = `data:audio/wav;base64,${btoa(bin)}`;
  }
  return dataUrl;
}

let lastPlayed = -Infinity;

export function playChime(now: number = Date.now()): void {
  if (now - lastPlayed < CHIME_MIN_GAP_MS) return;
  lastPlayed = now;
  try {
    const audio = new Audio(chimeDataUrl());
    audio.volume = 0.6;
    // Without a user gesture a browser may refuse; the chime is only a hint.
    void audio.play()?.catch(() => {});
  } catch {
    // No audio element here.
  }
}
