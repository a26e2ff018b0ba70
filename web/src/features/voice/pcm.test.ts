import { describe, expect, it } from "vitest";
import { bytesToBase64, downmixInt16, encodeWav, float32ToInt16, levelOf, looksLikeMp3, pcmChunksToWav, resampleInt16, strictBase64ToBytes } from "./pcm";

describe("float32ToInt16", () => {
  it.each([
    [-1.5, -32768],
    [-1, -32768],
    [-0.5, -16384],
    [0.5 / 32767, 1], // a half step rounds up, never truncates to 0
    [0, 0],
    [1, 32767],
    [1.5, 32767],
  ])("%f -> %i", (input, expected) => {
    expect(float32ToInt16([input])[0]).toBe(expected);
  });
});

describe("mixing and resampling", () => {
  it("averages the channels of a frame, rounding an odd sum", () => {
    expect(Array.from(downmixInt16(Int16Array.from([1, 2, -3, -4, 100, 101]), 2))).toEqual([2, -3, 101]);
  });
  it("keeps at least one sample when the source is shorter than one target step", () => {
    expect(resampleInt16(Int16Array.from([10, 20, 30]), 48000).length).toBe(1);
  });
  it("interpolates between neighbours and never reads past the end", () => {
    expect(Array.from(resampleInt16(Int16Array.from([0, 100, 200, 300]), 8000))).toEqual([0, 50, 100, 150, 200, 250, 300, 300]);
  });
  it("gives seconds of the 16 kHz result", () => {
    const { seconds } = pcmChunksToWav([new Int16Array(24000), new Int16Array(24000)], 48000, 1);
    expect(seconds).toBe(1);
  });
});

describe("encodeWav", () => {
  it("writes the 44-byte header little-endian before the samples", () => {
    const wav = encodeWav(Int16Array.from([1, -2]));
    const hex = Buffer.from(wav).toString("hex");
    expect(hex).toBe(
      "52494646" + "28000000" + "57415645" + "666d7420" + "10000000" + "0100" + "0100" + "803e0000" + "007d0000" + "0200" + "1000" + "64617461" + "04000000" + "0100" + "feff",
    );
  });
});

describe("base64 and MP3 checks", () => {
  it("encodes 2.5 MB like Node's Buffer without overflowing the stack", () => {
    const bytes = new Uint8Array(2_500_000);
    for (let i = 0; i < bytes.length; i += 1) bytes[i] = (i * 31 + 7) & 0xff;
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString("base64"));
  });
  it.each([
    ["QUJD", [65, 66, 67]],
    ["QUI=", [65, 66]],
    ["QUI", null],
    ["QU I=", null],
    ["QUI==", null],
    ["QU-_", null],
  ])("strict base64 %s", (text, bytes) => {
    const out = strictBase64ToBytes(text);
    expect(out ? Array.from(out) : null).toEqual(bytes);
  });
  it.each([
    [[0x49, 0x44, 0x33, 0x04], true],
    [[0xff, 0xfb, 0x90, 0x00], true],
    [[0xff, 0x1b, 0x90, 0x00], false],
    [[0x49, 0x44, 0x33], false],
    [[0x7b, 0x22, 0x63, 0x6f], false],
  ])("mp3 start %j -> %s", (bytes, ok) => {
    expect(looksLikeMp3(Uint8Array.from(bytes))).toBe(ok);
  });
});

describe("levelOf", () => {
  it("is 0 for silence and clamps a full-scale square wave to 1", () => {
    expect(levelOf(new Int16Array(100))).toBe(0);
    expect(levelOf(Int16Array.from({ length: 100 }, (_, i) => (i % 2 ? 32767 : -32768)))).toBe(1);
  });
  it("follows 1.4 x sqrt(rms)", () => {
    expect(levelOf(Int16Array.from({ length: 10 }, () => 8192))).toBeCloseTo(0.7, 6);
  });
});
