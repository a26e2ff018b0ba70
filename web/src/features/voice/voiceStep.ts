// The dictation state machine: a pure reducer, so every gesture and timer
// outcome can be read from a table. The hook runs the effect it names.

export const LIMITS = {
  MIN_UTTERANCE_SECONDS: 0.6,
  MAX_UTTERANCE_SECONDS: 60,
  MAX_WAV_BYTES: 2_500_000,
  REQUEST_TIMEOUT_MS: 20_000,
  CANCEL_SLIDE_PX: 60,
} as const;

export type VoicePhase = "idle" | "starting" | "recording" | "cancelArmed" | "toTextArmed" | "transcribing";
export type VoiceZone = "neutral" | "cancel" | "toText";
export type VoicePlatform = "desktop" | "web";

export interface VoiceState {
  phase: VoicePhase;
  // Inline notice as a text key (with its parameters).
  notice: { key: string; params?: Record<string, unknown> } | null;
  startedAt: number | null;
  pressY: number | null;
  sendWhenDone: boolean;
  settingsPrompt: boolean;
}

export const IDLE: VoiceState = { phase: "idle", notice: null, startedAt: null, pressY: null, sendWhenDone: false, settingsPrompt: false };

export type VoiceEvent =
  | { type: "press"; configured: boolean; y?: number }
  | { type: "started"; at: number }
  | { type: "startFailed"; reason: string }
  | { type: "move"; y?: number; zone?: VoiceZone }
  | { type: "release"; at: number; sendOnRelease?: boolean; platform: VoicePlatform }
  | { type: "tick"; at: number }
  | { type: "transcribed"; text: string }
  | { type: "failed"; message: string }
  // Focus lost, screen left, or the source changed under the recording
  // (with the notice that says so).
  | { type: "terminate"; notice?: string };

export type VoiceEffect = "startRecording" | "discardRecording" | "stopAndTranscribe" | "insertText" | "sendText" | "routeToSettings" | null;

export interface VoiceStepResult {
  state: VoiceState;
  effect: VoiceEffect;
}

const recordingPhases: ReadonlySet<VoicePhase> = new Set(["recording", "cancelArmed", "toTextArmed"]);
export const isRecording = (phase: VoicePhase) => recordingPhases.has(phase);

const zonePhase: Record<VoiceZone, VoicePhase> = { neutral: "recording", cancel: "cancelArmed", toText: "toTextArmed" };

const idleWith = (key: string, params?: Record<string, unknown>): VoiceState => ({ ...IDLE, notice: { key, params } });

export function voiceStep(state: VoiceState, event: VoiceEvent): VoiceStepResult {
  const same = { state, effect: null } as const;
  switch (event.type) {
    case "press":
      // One recording at a time: a press while busy is ignored.
      if (state.phase !== "idle") return same;
      if (!event.configured) return { state: { ...IDLE, notice: { key: "voice.err.unconfiguredLink" }, settingsPrompt: true }, effect: "routeToSettings" };
      return { state: { ...IDLE, phase: "starting", pressY: event.y ?? null }, effect: "startRecording" };
    case "started":
      if (state.phase !== "starting") return same;
      return { state: { ...state, phase: "recording", startedAt: event.at }, effect: null };
    case "startFailed":
      if (state.phase !== "starting") return same;
      return { state: { ...IDLE, notice: { key: "voice.err.raw", params: { msg: event.reason } } }, effect: null };
    case "move": {
      if (!isRecording(state.phase)) return same;
      let phase: VoicePhase;
      if (event.zone) phase = zonePhase[event.zone];
      else if (event.y !== undefined && state.pressY !== null) phase = state.pressY - event.y >= LIMITS.CANCEL_SLIDE_PX ? "cancelArmed" : "recording";
      else return same;
      return phase === state.phase ? same : { state: { ...state, phase }, effect: null };
    }
    case "release": {
      if (state.phase === "starting") return { state: IDLE, effect: "discardRecording" };
      if (!isRecording(state.phase)) return same;
      if (state.phase === "cancelArmed") return { state: idleWith("voice.cancelled"), effect: "discardRecording" };
      const seconds = (event.at - (state.startedAt ?? event.at)) / 1000;
      if (seconds < LIMITS.MIN_UTTERANCE_SECONDS) {
        return { state: idleWith(event.platform === "desktop" ? "voice.tooShortDesktop" : "voice.tooShort"), effect: "discardRecording" };
      }
      const sendWhenDone = Boolean(event.sendOnRelease) && state.phase === "recording";
      return { state: { ...state, phase: "transcribing", sendWhenDone, notice: null }, effect: "stopAndTranscribe" };
    }
    case "tick": {
      if (!isRecording(state.phase) || state.startedAt === null) return same;
      if (event.at - state.startedAt < LIMITS.MAX_UTTERANCE_SECONDS * 1000) return same;
      if (state.phase === "cancelArmed") return { state: idleWith("voice.cancelled"), effect: "discardRecording" };
      return {
        state: { ...state, phase: "transcribing", sendWhenDone: false, notice: { key: "voice.limitReached", params: { seconds: LIMITS.MAX_UTTERANCE_SECONDS } } },
        effect: "stopAndTranscribe",
      };
    }
    case "transcribed": {
      if (state.phase !== "transcribing") return same;
      const text = event.text.trim();
      if (!text) return { state: idleWith("voice.nothingHeard"), effect: null };
      return { state: { ...IDLE, notice: state.notice }, effect: state.sendWhenDone ? "sendText" : "insertText" };
    }
    case "failed":
      if (state.phase !== "transcribing") return same;
      return { state: idleWith("voice.err.raw", { msg: event.message }), effect: null };
    case "terminate":
      if (state.phase === "idle") return same;
      return { state: idleWith(event.notice ?? "voice.cancelled"), effect: "discardRecording" };
  }
}

// Inserting the recognised text where the selection stood at the press.
// Bounds are clamped, never split a surrogate pair, and a blank separates
// ASCII letters or digits that would otherwise run together.
const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;
const asciiWord = /[A-Za-z0-9]/;

function safeBound(value: string, index: number, direction: -1 | 1): number {
  const i = Math.max(0, Math.min(value.length, Math.floor(Number.isFinite(index) ? index : value.length)));
  if (i > 0 && i < value.length && isHighSurrogate(value.charCodeAt(i - 1)) && isLowSurrogate(value.charCodeAt(i))) return i + direction;
  return i;
}

export function insertAtSelection(value: string, start: number, end: number, text: string): { value: string; cursor: number } {
  const a = safeBound(value, Math.min(start, end), -1);
  // A caret stays a caret; a selection widens to whole characters.
  const b = start === end ? a : safeBound(value, Math.max(start, end), 1);
  const before = value.slice(0, a);
  const after = value.slice(b);
  const lead = before && asciiWord.test(before[before.length - 1]) && asciiWord.test(text[0] ?? "") ? " " : "";
  const trail = after && asciiWord.test(after[0]) && asciiWord.test(text[text.length - 1] ?? "") ? " " : "";
  const inserted = lead + text + trail;
  return { value: before + inserted + after, cursor: before.length + lead.length + text.length };
}
