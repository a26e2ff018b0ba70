import { describe, expect, it } from "vitest";
import { CallAudioGate, GATE } from "./callAudioGate";

// A frame of constant magnitude has that RMS exactly.
const frames = (count: number, level: number) => Int16Array.from({ length: count * GATE.FRAME }, (_, i) => (i % 2 ? level : -level));

function gate(playing = false) {
  const log: string[] = [];
  const levels: number[] = [];
  const g = new CallAudioGate({
    onSpeechStart: () => log.push("start"),
    onFrame: (f) => levels.push(Math.abs(f[0])),
    onSpeechEnd: (r) => log.push(`end:${r}`),
  });
  g.playing = playing;
  return { g, log, levels };
}

describe("CallAudioGate", () => {
  it("a 4-frame cough never starts an utterance", () => {
    const { g, log } = gate();
    g.push(frames(4, 600), 16000);
    g.push(frames(40, 0), 16000);
    expect(log).toEqual([]);
  });

  it("5 voice frames start it and the kept frames come first", () => {
    const { g, log, levels } = gate();
    g.push(frames(3, 10), 16000);
    g.push(frames(5, 600), 16000);
    expect(log).toEqual(["start"]);
    expect(levels).toEqual([10, 10, 10, 600, 600, 600, 600, 600]);
  });

  it.each([
    ["normal speech over a reply does not barge in", 600, 7, false],
    ["900 is below the barge-in level", 900, 7, false],
    ["920 for 6 frames is not yet enough while playing", 920, 6, false],
    ["920 for 7 frames barges in", 920, 7, true],
  ])("%s", (_name, level, count, started) => {
    const { g, log } = gate(true);
    g.push(frames(count, level), 16000);
    expect(log.includes("start")).toBe(started);
  });

  it("26 quiet frames end the utterance, 25 do not", () => {
    const { g, log } = gate();
    g.push(frames(6, 600), 16000);
    g.push(frames(25, 0), 16000);
    expect(log).toEqual(["start"]);
    g.push(frames(1, 0), 16000);
    expect(log).toEqual(["start", "end:quiet"]);
  });

  it("1 250 frames end as too long, then input is ignored until a pause", () => {
    const { g, log } = gate();
    g.push(frames(1250, 600), 16000);
    expect(log).toEqual(["start", "end:tooLong"]);
    g.push(frames(50, 600), 16000);
    expect(log).toEqual(["start", "end:tooLong"]);
    g.push(frames(26, 0), 16000);
    g.push(frames(5, 2000), 16000);
    expect(log).toEqual(["start", "end:tooLong", "start"]);
  });

  it("ignores input below 8 000 Hz", () => {
    const { g, log } = gate();
    g.push(frames(20, 600), 7999);
    expect(log).toEqual([]);
  });

  it("raises its threshold with steady noise", () => {
    const { g, log } = gate();
    g.push(frames(200, 200), 16000);
    expect(g.noiseLevel).toBeGreaterThan(150);
    // 300 is above the floor but under noise x 3.1 now.
    g.push(frames(10, 300), 16000);
    expect(log).toEqual([]);
  });

  it("cuts 1 024-sample blocks at 48 kHz into frames across block borders", () => {
    const { g, levels } = gate();
    const loud = Int16Array.from({ length: 1024 }, (_, i) => (i % 2 ? 700 : -700));
    // 1024 at 48 kHz is 341 samples at 16 kHz: one frame and a remainder each time.
    for (let i = 0; i < 15; i += 1) g.push(loud, 48000);
    expect(levels.length).toBe(Math.floor((15 * 341) / 320));
  });
});
