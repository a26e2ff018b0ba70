// The effects of dictation around the voiceStep reducer: capture, the 200 ms
// tick, recognition and the generation that drops whatever a cancel
// overtook. Plain class: the hook only subscribes.
import { captureSpeech, isSpeechCurrent, subscribeHubVoice, type SpeechCapture } from "#/hub/voice/hubVoice";
import { t } from "#/i18n/translate";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { subscribeVoiceCredentials } from "#/platform/voiceCredentials";
import { loadMicDeviceId, MicError, startCapture, type CaptureTap } from "./capture";
import type { RecognitionSource } from "./credentials";
import { pcmChunksToWav } from "./pcm";
import { currentRecognitionSource, recognizeWav } from "./recognize";
import { IDLE, isRecording, voiceStep, type VoiceEvent, type VoiceState, type VoiceZone } from "./voiceStep";

export interface VoiceView {
  state: VoiceState;
  level: number;
  elapsedMs: number;
  source: RecognitionSource;
}

export interface VoiceHandlers {
  onInsert(text: string): void;
  onSend?(text: string): void;
}

// One recording per page.
let pageBusy = false;

// A call cannot start while the page is dictating.
export const dictationBusy = () => pageBusy;

export class VoiceInputController {
  private view: VoiceView = { state: IDLE, level: 0, elapsedMs: 0, source: { kind: "none" } };
  private readonly listeners = new Set<() => void>();
  private tap: CaptureTap | null = null;
  private chunks: Int16Array[] = [];
  private generation = 0;
  private ticker: ReturnType<typeof setInterval> | null = null;
  private promptTimer: ReturnType<typeof setTimeout> | null = null;
  private detach: Array<() => void> = [];
  private handlers: VoiceHandlers = { onInsert: () => {} };
  // The Hub's recognition grant a recording was started under.
  private grant: SpeechCapture | null = null;
  private readonly platform = isDesktopShell() ? "desktop" : "web";

  snapshot = () => this.view;

  setHandlers(handlers: VoiceHandlers) {
    this.handlers = handlers;
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    if (this.listeners.size === 1) this.attach();
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size === 0) this.dispose();
    };
  };

  private update(patch: Partial<VoiceView>) {
    this.view = { ...this.view, ...patch };
    for (const l of [...this.listeners]) l();
  }

  private attach() {
    const read = () =>
      void currentRecognitionSource().then((source) => {
        this.update({ source });
        // A recording made for the Hub's model ends when that grant moved on,
        // or own credentials now come first.
        const grant = this.grant;
        if (grant && this.view.state.phase !== "idle" && this.view.state.phase !== "transcribing" && (source.kind !== "hubModel" || !isSpeechCurrent(grant))) {
          this.dispatch({ type: "terminate", notice: "asr.hubChanged" });
        }
      });
    read();
    this.detach.push(subscribeVoiceCredentials(read), subscribeHubVoice(read));
  }

  private dispose() {
    for (const off of this.detach.splice(0)) off();
    if (this.view.state.phase !== "idle") this.dispatch({ type: "terminate" });
  }

  press(y?: number) {
    if (this.view.state.phase === "idle" && pageBusy) return;
    this.dispatch({ type: "press", configured: this.view.source.kind !== "none", y });
  }
  move(y: number, zone?: VoiceZone) {
    this.dispatch({ type: "move", y, zone });
  }
  release(sendOnRelease = false) {
    this.dispatch({ type: "release", at: performance.now(), sendOnRelease, platform: this.platform });
  }
  cancel() {
    this.dispatch({ type: "terminate" });
  }
  dismissPrompt() {
    this.update({ state: { ...this.view.state, settingsPrompt: false } });
  }

  private dispatch(event: VoiceEvent) {
    const { state, effect } = voiceStep(this.view.state, event);
    const wasRecording = isRecording(this.view.state.phase);
    this.update({ state, elapsedMs: event.type === "press" ? 0 : this.view.elapsedMs });
    if (isRecording(state.phase) && !wasRecording) this.startTicker();
    if (!isRecording(state.phase)) this.stopTicker();
    if (state.settingsPrompt) {
      if (this.promptTimer) clearTimeout(this.promptTimer);
      this.promptTimer = setTimeout(() => this.dismissPrompt(), 5000);
    }
    switch (effect) {
      case "startRecording":
        void this.begin();
        break;
      case "discardRecording":
        this.generation += 1;
        this.chunks = [];
        this.releaseMic();
        break;
      case "stopAndTranscribe":
        void this.finish();
        break;
      case "insertText":
      case "sendText": {
        const text = event.type === "transcribed" ? event.text.trim() : "";
        if (effect === "sendText" && this.handlers.onSend) this.handlers.onSend(text);
        else this.handlers.onInsert(text);
        break;
      }
      default:
        break;
    }
  }

  private startTicker() {
    this.stopTicker();
    this.ticker = setInterval(() => {
      const started = this.view.state.startedAt;
      if (started === null) return;
      const now = performance.now();
      this.update({ elapsedMs: now - started });
      this.dispatch({ type: "tick", at: now });
    }, 200);
  }

  private stopTicker() {
    if (this.ticker) clearInterval(this.ticker);
    this.ticker = null;
  }

  private releaseMic() {
    this.tap?.stop();
    this.tap = null;
    pageBusy = false;
    this.update({ level: 0 });
  }

  private async begin() {
    const mine = ++this.generation;
    this.chunks = [];
    this.grant = this.view.source.kind === "hubModel" ? captureSpeech("asr") : null;
    pageBusy = true;
    try {
      const started = await startCapture({
        blockSize: 4096,
        deviceId: loadMicDeviceId(),
        onBlock: (samples) => this.chunks.push(samples),
        onLevel: (level) => this.update({ level }),
        isCurrent: () => this.generation === mine,
      });
      if (!started) return;
      if (this.generation !== mine) return started.stop();
      this.tap = started;
      this.dispatch({ type: "started", at: performance.now() });
    } catch (e) {
      pageBusy = false;
      if (this.generation !== mine) return;
      this.dispatch({ type: "startFailed", reason: t(e instanceof MicError ? e.key : "voice.mic.failed") });
    }
  }

  private async finish() {
    const mine = this.generation;
    const rate = this.tap?.rate ?? 48000;
    const recorded = this.chunks;
    this.chunks = [];
    this.releaseMic();
    const { wav } = pcmChunksToWav(recorded, rate, 1);
    const outcome = await recognizeWav(await currentRecognitionSource(), wav);
    if (this.generation !== mine) return;
    this.dispatch(outcome.ok ? { type: "transcribed", text: outcome.text } : { type: "failed", message: outcome.message });
  }
}

export const formatElapsed = (ms: number) => {
  const s = Math.floor(ms / 1000);
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
};
