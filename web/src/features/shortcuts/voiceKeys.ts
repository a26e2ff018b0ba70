import type { VoiceMode } from "./catalog";
import {
  KBD_VOICE_IDLE,
  kbdVoiceBlur,
  kbdVoiceKeyDown,
  kbdVoiceKeyUp,
  kbdVoiceSync,
  type KbdVoiceKey,
  type KbdVoiceKeyUp,
  type KbdVoiceState,
  type KbdVoiceStep,
  type VoicePhase,
} from "./pushToTalk";

// What an open composer lends the voice shortcuts: its recorder.
export interface VoiceComposer {
  recorderIdle(): boolean;
  press(mode: VoiceMode): void;
  release(): void;
  cancel(): void;
}

// The push-to-talk state of one window, between the window's key listener and
// the composer that is open (the latest registered; a conversation window
// has one, the main window at most the shown chat's).
export class VoiceKeys {
  private state: KbdVoiceState = KBD_VOICE_IDLE;
  private readonly composers: VoiceComposer[] = [];

  constructor(private readonly onNeedComposer: () => void) {}

  snapshot(): KbdVoiceState {
    return this.state;
  }

  registerComposer(composer: VoiceComposer): () => void {
    this.composers.push(composer);
    return () => {
      const i = this.composers.lastIndexOf(composer);
      if (i < 0) return;
      this.composers.splice(i, 1);
      // A composer that goes away mid-recording takes its recording with it.
      if (i === this.composers.length && this.state.mode !== "idle") this.state = KBD_VOICE_IDLE;
    };
  }

  private get composer(): VoiceComposer | undefined {
    return this.composers[this.composers.length - 1];
  }

  keyDown(key: KbdVoiceKey): boolean {
    const composer = this.composer;
    return this.apply(kbdVoiceKeyDown(this.state, key, { composer: !!composer, recorderIdle: composer ? composer.recorderIdle() : true }));
  }

  keyUp(e: KbdVoiceKeyUp, mac: boolean): boolean {
    return this.apply(kbdVoiceKeyUp(this.state, e, mac));
  }

  blur(): void {
    this.apply(kbdVoiceBlur(this.state));
  }

  // The composer reports its recorder's phase here.
  sync(phase: VoicePhase): void {
    this.state = kbdVoiceSync(this.state, phase);
  }

  private apply(next: KbdVoiceStep): boolean {
    this.state = next.state;
    const composer = this.composer;
    switch (next.effect) {
      case "press":
        if (next.state.mode !== "idle") composer?.press(next.state.mode);
        break;
      case "release":
        composer?.release();
        break;
      case "cancel":
        composer?.cancel();
        break;
      case "needComposer":
        this.onNeedComposer();
        break;
    }
    return next.consumed;
  }
}
