import { describe, expect, it, vi } from "vitest";
import { audioPlayerHolder, claimAudioPlayer } from "#/platform/audio/singlePlayer";
import { BURST_LEAD_S, OUTPUT_RATE, SPEAKER_MAX_QUEUED, webCallSpeaker, type SpeakerContext } from "./callSpeaker";

function fakeContext(state = "running") {
  const sources: Array<{ at: number; samples: Float32Array; end(): void; stopped: boolean }> = [];
  const ctx = {
    state,
    currentTime: 10,
    destination: {},
    createBuffer: (_c: number, length: number, rate: number) => {
      expect(rate).toBe(OUTPUT_RATE);
      const data = new Float32Array(length);
      return { data, getChannelData: () => data };
    },
    createBufferSource() {
      const source = {
        buffer: null as unknown,
        onended: null as (() => void) | null,
        connect: () => undefined,
        start(at: number) {
          sources.push({ at, samples: (source.buffer as { data: Float32Array }).data, end: () => source.onended?.(), stopped: false });
        },
        stop() {
          const s = sources.find((x) => x.samples === (source.buffer as { data: Float32Array }).data);
          if (s) s.stopped = true;
        },
      };
      return source;
    },
  };
  return { ctx: ctx as SpeakerContext & { state: string; currentTime: number }, sources };
}

describe("webCallSpeaker", () => {
  it("schedules a burst back to back, the first buffer ahead of now, and a later burst ahead again", () => {
    const { ctx, sources } = fakeContext();
    const speaker = webCallSpeaker(ctx, () => {});
    expect(speaker.write(new Int16Array(2400))).toBe("ok");
    expect(speaker.write(new Int16Array(4800))).toBe("ok");
    expect(sources.map((s) => s.at)).toEqual([10 + BURST_LEAD_S, 10 + BURST_LEAD_S + 0.1]);
    // Playback has caught up: the next delta starts a new burst.
    ctx.currentTime = 20;
    speaker.write(new Int16Array(240));
    expect(sources[2].at).toBeCloseTo(20 + BURST_LEAD_S);
    speaker.clear();
  });

  it("converts int16 samples to the -1…1 range", () => {
    const { ctx, sources } = fakeContext();
    const speaker = webCallSpeaker(ctx, () => {});
    speaker.write(Int16Array.from([-32768, 0, 16384, 32767]));
    expect([...sources[0].samples]).toEqual([-1, 0, 0.5, 32767 / 32768]);
    speaker.clear();
  });

  it.each([
    ["a context that is not running", "suspended", [10], "speaker_unavailable"],
    ["exactly the bound", "running", [SPEAKER_MAX_QUEUED], "ok"],
    ["one sample past the bound across writes", "running", [SPEAKER_MAX_QUEUED - 10, 11], "speaker_full"],
  ] as const)("refuses %s", (_name, state, writes, last) => {
    const { ctx } = fakeContext(state);
    const speaker = webCallSpeaker(ctx, () => {});
    const results = writes.map((n) => speaker.write(new Int16Array(n)));
    expect(results.at(-1)).toBe(last);
    speaker.clear();
  });

  it("holds the single player while it has samples, and drained resolves when the last buffer ends", async () => {
    const { ctx, sources } = fakeContext();
    const speaker = webCallSpeaker(ctx, () => {});
    await speaker.drained();
    speaker.write(new Int16Array(100));
    speaker.write(new Int16Array(100));
    expect(audioPlayerHolder()).toMatch(/^ravo-call-output-\d+$/);
    const done = vi.fn();
    void speaker.drained().then(done);
    sources[0].end();
    await Promise.resolve();
    expect(done).not.toHaveBeenCalled();
    sources[1].end();
    await Promise.resolve();
    expect(done).toHaveBeenCalled();
    expect(audioPlayerHolder()).toBeNull();
    expect(speaker.queued()).toBe(0);
  });

  it("is cleared and pauses the call when another sound takes the player", async () => {
    const { ctx, sources } = fakeContext();
    const interrupted = vi.fn();
    const speaker = webCallSpeaker(ctx, interrupted);
    speaker.write(new Int16Array(100));
    const drained = speaker.drained();
    const other = claimAudioPlayer("file-card", () => {});
    await drained;
    expect(interrupted).toHaveBeenCalledTimes(1);
    expect(sources[0].stopped).toBe(true);
    expect(speaker.queued()).toBe(0);
    other.release();
  });

  it("clear stops what is scheduled and lets the queue fill again", () => {
    const { ctx, sources } = fakeContext();
    const speaker = webCallSpeaker(ctx, () => {});
    speaker.write(new Int16Array(SPEAKER_MAX_QUEUED));
    speaker.clear();
    expect(sources[0].stopped).toBe(true);
    expect(speaker.write(new Int16Array(SPEAKER_MAX_QUEUED))).toBe("ok");
    speaker.clear();
  });
});
