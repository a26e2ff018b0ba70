// The realtime voice model's speaker: 24 kHz mono samples scheduled back to
// back on the call's audio context. A burst's first buffer starts a little
// ahead of now so a late delta does not click; the queue is bounded so a
// peer that floods audio ends the link instead of the page's memory.
import { claimAudioPlayer, type AudioClaim } from "#/platform/audio/singlePlayer";

export const OUTPUT_RATE = 24_000;
export const SPEAKER_MAX_QUEUED = 720_000;
export const BURST_LEAD_S = 0.035;

export type SpeakerWrite = "ok" | "speaker_full" | "speaker_unavailable";

export interface PcmSpeaker {
  write(samples: Int16Array): SpeakerWrite;
  // Resolves once everything queued so far has played (at once when idle).
  drained(): Promise<void>;
  clear(): void;
  readonly queued: () => number;
}

// The part of an AudioContext the speaker uses, so tests can drive it.
export interface SpeakerContext {
  readonly state: string;
  readonly currentTime: number;
  readonly destination: unknown;
  createBuffer(channels: number, length: number, rate: number): { getChannelData(channel: number): Float32Array };
  createBufferSource(): {
    buffer: unknown;
    onended: (() => void) | null;
    connect(to: unknown): unknown;
    start(when: number): void;
    stop(): void;
  };
}

let claims = 0;

export function webCallSpeaker(ctx: SpeakerContext, onInterrupt: () => void): PcmSpeaker {
  let next = 0;
  let queued = 0;
  let claim: AudioClaim | null = null;
  let waiters: Array<() => void> = [];
  const playing = new Set<ReturnType<SpeakerContext["createBufferSource"]>>();

  const settle = () => {
    if (queued > 0) return;
    claim?.release();
    claim = null;
    const done = waiters;
    waiters = [];
    for (const w of done) w();
  };

  const stopAll = () => {
    for (const source of [...playing]) {
      source.onended = null;
      try {
        source.stop();
      } catch {
        // A source that never started cannot be stopped; it is dropped anyway.
      }
    }
    playing.clear();
    queued = 0;
    next = 0;
  };

  return {
    write(samples) {
      if (ctx.state !== "running") return "speaker_unavailable";
      if (samples.length === 0) return "ok";
      if (queued + samples.length > SPEAKER_MAX_QUEUED) return "speaker_full";
      // Another sound taking the player is the caller talking over us with
      // something else: stop and let the call pause.
      claim ??= claimAudioPlayer(`ravo-call-output-${++claims}`, () => {
        claim = null;
        stopAll();
        settle();
        onInterrupt();
      });
      const buffer = ctx.createBuffer(1, samples.length, OUTPUT_RATE);
      const data = buffer.getChannelData(0);
      for (let i = 0; i < samples.length; i++) data[i] = samples[i] / 32768;
      const source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(ctx.destination);
      const n = samples.length;
      source.onended = () => {
        playing.delete(source);
        queued = Math.max(0, queued - n);
        settle();
      };
      const at = next > ctx.currentTime ? next : ctx.currentTime + BURST_LEAD_S;
      source.start(at);
      playing.add(source);
      next = at + n / OUTPUT_RATE;
      queued += n;
      return "ok";
    },
    drained() {
      if (queued === 0) return Promise.resolve();
      return new Promise<void>((resolve) => waiters.push(resolve));
    },
    clear() {
      stopAll();
      settle();
    },
    queued: () => queued,
  };
}
