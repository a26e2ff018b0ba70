// Voice detection for a call: blocks of int16 samples at the capture rate
// become 16 kHz frames of 320 samples (20 ms); every rule counts frames, so
// no timer is involved. Levels are RMS of raw int16 values.
import { downmixInt16, resampleInt16, TARGET_SAMPLE_RATE } from "./pcm";

export const GATE = {
  FRAME: 320,
  MIN_RATE: 8000,
  FLOOR: 265,
  BARGE_IN: 920,
  NOISE_START: 60,
  NOISE_CAP: 850,
  START_FACTOR: 3.1,
  SPEECH_FACTOR: 1.8,
  KEEP_FRAMES: 12,
  START_SCORE: 5,
  START_SCORE_PLAYING: 7,
  END_QUIET_FRAMES: 26,
  MAX_FRAMES: 1250,
} as const;

export interface GateEvents {
  onSpeechStart?: () => void;
  // Frames of the utterance, the kept lead-in first.
  onFrame?: (frame: Int16Array) => void;
  onSpeechEnd?: (reason: "quiet" | "tooLong") => void;
}

export function frameLevel(frame: Int16Array): number {
  let sum = 0;
  for (let i = 0; i < frame.length; i += 1) sum += frame[i] * frame[i];
  return frame.length ? Math.sqrt(sum / frame.length) : 0;
}

export class CallAudioGate {
  private pending = new Int16Array(0);
  private kept: Int16Array[] = [];
  private noise: number = GATE.NOISE_START;
  private score = 0;
  private inSpeech = false;
  private speechFrames = 0;
  private quietFrames = 0;
  // After a too-long utterance, input is ignored until a pause.
  private muted = false;
  playing = false;

  constructor(private readonly events: GateEvents = {}) {}

  get speaking(): boolean {
    return this.inSpeech;
  }

  get noiseLevel(): number {
    return this.noise;
  }

  push(block: Int16Array, rate: number, channels = 1): void {
    if (rate < GATE.MIN_RATE) return;
    const mono = resampleInt16(downmixInt16(block, channels), rate, TARGET_SAMPLE_RATE);
    const joined = new Int16Array(this.pending.length + mono.length);
    joined.set(this.pending);
    joined.set(mono, this.pending.length);
    let at = 0;
    for (; at + GATE.FRAME <= joined.length; at += GATE.FRAME) this.frame(joined.slice(at, at + GATE.FRAME));
    this.pending = joined.slice(at);
  }

  reset(): void {
    this.pending = new Int16Array(0);
    this.kept = [];
    this.score = 0;
    this.inSpeech = false;
    this.speechFrames = 0;
    this.quietFrames = 0;
    this.muted = false;
  }

  private isVoice(level: number): boolean {
    if (this.playing && level >= GATE.BARGE_IN) return true;
    if (this.playing && !this.inSpeech) return false;
    const factor = this.inSpeech ? GATE.SPEECH_FACTOR : GATE.START_FACTOR;
    return level >= Math.max(GATE.FLOOR, this.noise * factor);
  }

  private frame(frame: Int16Array): void {
    const level = frameLevel(frame);
    const voice = this.isVoice(level);
    if (this.muted) {
      this.quietFrames = voice ? 0 : this.quietFrames + 1;
      if (this.quietFrames >= GATE.END_QUIET_FRAMES) {
        this.muted = false;
        this.quietFrames = 0;
      }
      return;
    }
    if (!this.inSpeech) {
      this.noise = Math.min(GATE.NOISE_CAP, 0.95 * this.noise + 0.05 * level);
      this.kept.push(frame);
      if (this.kept.length > GATE.KEEP_FRAMES) this.kept.shift();
      this.score = voice ? this.score + 1 : Math.max(0, this.score - 2);
      if (this.score >= (this.playing ? GATE.START_SCORE_PLAYING : GATE.START_SCORE)) {
        this.inSpeech = true;
        this.speechFrames = this.kept.length;
        this.quietFrames = 0;
        this.events.onSpeechStart?.();
        for (const f of this.kept) this.events.onFrame?.(f);
        this.kept = [];
      }
      return;
    }
    this.speechFrames += 1;
    this.events.onFrame?.(frame);
    this.quietFrames = voice ? 0 : this.quietFrames + 1;
    if (this.speechFrames >= GATE.MAX_FRAMES) {
      this.end("tooLong");
      this.muted = true;
      return;
    }
    if (this.quietFrames >= GATE.END_QUIET_FRAMES) this.end("quiet");
  }

  private end(reason: "quiet" | "tooLong"): void {
    this.inSpeech = false;
    this.score = 0;
    this.speechFrames = 0;
    this.quietFrames = 0;
    this.kept = [];
    this.events.onSpeechEnd?.(reason);
  }
}
