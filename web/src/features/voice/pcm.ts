// PCM handling for recognition: the capture's float blocks become 16-bit
// samples, are mixed to one channel, resampled to 16 kHz and packed as a WAV
// file. Two level scales exist: `levelOf` works on samples scaled to -1..1
// (the meter), the call's voice gate on raw int16 RMS.

export const TARGET_SAMPLE_RATE = 16000;
export const WAV_HEADER_BYTES = 44;

// Int16Array truncates on store, so the value is rounded first; Math.round
// sends halves toward +infinity, which is what the tables expect.
export function float32ToInt16(input: ArrayLike<number>): Int16Array {
  const out = new Int16Array(input.length);
  for (let i = 0; i < input.length; i += 1) {
    const v = Math.max(-1, Math.min(1, Number(input[i]) || 0));
    out[i] = Math.round(v < 0 ? v * 32768 : v * 32767);
  }
  return out;
}

// Averages each frame's channels (interleaved), rounded.
export function downmixInt16(samples: Int16Array, channels: number): Int16Array {
  if (channels <= 1) return samples;
  const frames = Math.floor(samples.length / channels);
  const out = new Int16Array(frames);
  for (let f = 0; f < frames; f += 1) {
    let sum = 0;
    for (let c = 0; c < channels; c += 1) sum += samples[f * channels + c];
    out[f] = Math.round(sum / channels);
  }
  return out;
}

// Linear interpolation between neighbouring samples.
export function resampleInt16(samples: Int16Array, rate: number, target = TARGET_SAMPLE_RATE): Int16Array {
  if (rate === target || samples.length === 0) return samples.length === 0 ? new Int16Array(0) : samples;
  const n = samples.length;
  const length = Math.max(1, Math.floor((n * target) / rate));
  const out = new Int16Array(length);
  for (let i = 0; i < length; i += 1) {
    const pos = (i * rate) / target;
    const lo = Math.min(Math.floor(pos), n - 1);
    const hi = Math.min(lo + 1, n - 1);
    const frac = pos - lo;
    out[i] = Math.round(samples[lo] + (samples[hi] - samples[lo]) * frac);
  }
  return out;
}

function writeAscii(view: DataView, offset: number, text: string): void {
  for (let i = 0; i < text.length; i += 1) view.setUint8(offset + i, text.charCodeAt(i));
}

// 16 kHz mono 16-bit PCM in a RIFF/WAVE container.
export function encodeWav(samples: Int16Array, rate = TARGET_SAMPLE_RATE): Uint8Array {
  const data = samples.length * 2;
  const buffer = new ArrayBuffer(WAV_HEADER_BYTES + data);
  const view = new DataView(buffer);
  writeAscii(view, 0, "RIFF");
  view.setUint32(4, 36 + data, true);
  writeAscii(view, 8, "WAVE");
  writeAscii(view, 12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  writeAscii(view, 36, "data");
  view.setUint32(40, data, true);
  for (let i = 0; i < samples.length; i += 1) view.setInt16(WAV_HEADER_BYTES + i * 2, samples[i], true);
  return new Uint8Array(buffer);
}

export function joinInt16(chunks: readonly Int16Array[]): Int16Array {
  let total = 0;
  for (const c of chunks) total += c.length;
  const out = new Int16Array(total);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

export function toTargetRate(chunks: readonly Int16Array[], rate: number, channels: number): Int16Array {
  return resampleInt16(downmixInt16(joinInt16(chunks), channels), rate);
}

export function pcmChunksToWav(chunks: readonly Int16Array[], rate: number, channels: number): { wav: Uint8Array; seconds: number } {
  const samples = toTargetRate(chunks, rate, channels);
  return { wav: encodeWav(samples), seconds: samples.length / TARGET_SAMPLE_RATE };
}

// RMS of the samples scaled to -1..1, then 1.4 x its square root, clamped.
export function levelOf(samples: Int16Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < samples.length; i += 1) {
    const v = samples[i] / 32768;
    sum += v * v;
  }
  const rms = Math.sqrt(sum / samples.length);
  return Math.max(0, Math.min(1, 1.4 * Math.sqrt(rms)));
}

// Spreading 2.5 MB into String.fromCharCode overflows the call stack, so the
// bytes go in chunks.
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, Array.from(bytes.subarray(i, i + 0x8000)));
  }
  return btoa(binary);
}

// atob accepts blanks and missing padding; a speech answer must not.
export function strictBase64ToBytes(text: string): Uint8Array | null {
  if (text.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return null;
  try {
    const binary = atob(text);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) out[i] = binary.charCodeAt(i);
    return out;
  } catch {
    return null;
  }
}

export function looksLikeMp3(b: Uint8Array): boolean {
  if (b.length < 4) return false;
  if (b[0] === 0x49 && b[1] === 0x44 && b[2] === 0x33) return true;
  return b[0] === 0xff && (b[1] & 0xe0) === 0xe0;
}
