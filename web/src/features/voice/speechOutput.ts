// Speech out of the page: an MP3 clip played through the page's one audio
// player, or a text read by a system voice. Both hold to the same bounds: a
// sound must start within 14 s and end within 55 s, else it failed; an abort
// ends it quietly.
import { claimAudioPlayer } from "#/platform/audio/singlePlayer";
import { readStored } from "#/platform/storage";
import { languageStore } from "#/i18n/language";
import { listSystemVoices, pickSystemVoice, rankSystemVoices, targetLanguage, type PickedVoice } from "./systemVoices";

export const START_WITHIN_MS = 14_000;
export const END_WITHIN_MS = 55_000;
export const SYSTEM_VOICE_KEY = "voice_system_tts_v1";

export class PlaybackFailed extends Error {
  constructor(readonly reason: "playback_failed") {
    super(reason);
    this.name = "PlaybackFailed";
  }
}

export const storedSystemVoiceId = () => (readStored(SYSTEM_VOICE_KEY) ?? "").trim();

function base64ToBlob(base64: string, mime: string): Blob {
  const raw = atob(base64);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return new Blob([bytes], { type: mime });
}

interface SoundHooks {
  started(): void;
  ended(): void;
  failed(): void;
}

// One sound under the page's bounds and its one player: `begin` starts it,
// reports through the hooks, and gives back what stops it. Resolves when the
// sound ended, was aborted or was taken over by another; rejects with
// PlaybackFailed when it would not start or end in time, or broke.
function playBounded(playerId: string, signal: AbortSignal, begin: (hooks: SoundHooks) => () => void): Promise<void> {
  if (signal.aborted) return Promise.resolve();
  return new Promise((resolve, reject) => {
    let settled = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let stopSound: () => void = () => {};
    const finish = (error?: Error) => {
      if (settled) return;
      settled = true;
      if (timer) clearTimeout(timer);
      signal.removeEventListener("abort", onAbort);
      stopSound();
      claim.release();
      if (error) reject(error);
      else resolve();
    };
    const failed = () => finish(new PlaybackFailed("playback_failed"));
    const onAbort = () => finish();
    const claim = claimAudioPlayer(playerId, () => finish());
    signal.addEventListener("abort", onAbort, { once: true });
    timer = setTimeout(failed, START_WITHIN_MS);
    stopSound = begin({
      started: () => {
        if (timer) clearTimeout(timer);
        timer = setTimeout(failed, END_WITHIN_MS);
      },
      ended: () => finish(),
      failed,
    });
  });
}

export function playMp3(base64: string, playerId: string, signal: AbortSignal, onStart: () => void = () => {}): Promise<void> {
  return playBounded(playerId, signal, (hooks) => {
    const url = URL.createObjectURL(base64ToBlob(base64, "audio/mpeg"));
    const audio = new Audio(url);
    audio.addEventListener(
      "playing",
      () => {
        hooks.started();
        onStart();
      },
      { once: true },
    );
    audio.addEventListener("ended", hooks.ended, { once: true });
    audio.addEventListener("error", hooks.failed, { once: true });
    audio.play().catch(hooks.failed);
    return () => {
      audio.pause();
      audio.removeAttribute("src");
      URL.revokeObjectURL(url);
    };
  });
}

export async function chooseSystemVoice(synth: SpeechSynthesis | undefined = globalThis.speechSynthesis): Promise<PickedVoice & { lang: string }> {
  const chinese = languageStore.language === "zh";
  const ranked = rankSystemVoices(await listSystemVoices(synth), targetLanguage(chinese));
  const picked = pickSystemVoice(ranked, storedSystemVoiceId());
  return { ...picked, lang: picked.voice?.lang || targetLanguage(chinese) };
}

// Reads `text` with the chosen (or best) system voice.
export async function speakWithSystemVoice(text: string, playerId: string, signal: AbortSignal, onStart: () => void = () => {}, voiceId?: string): Promise<void> {
  const synth = globalThis.speechSynthesis;
  if (!synth || typeof SpeechSynthesisUtterance === "undefined") throw new PlaybackFailed("playback_failed");
  if (signal.aborted) return;
  const chosen = voiceId === undefined ? await chooseSystemVoice(synth) : null;
  const wantId = voiceId ?? chosen?.voice?.id ?? "";
  const engineVoice = synth.getVoices().find((v) => (v.voiceURI || v.name) === wantId) ?? null;
  if (signal.aborted) return;
  return playBounded(playerId, signal, (hooks) => {
    const utterance = new SpeechSynthesisUtterance(text);
    if (engineVoice) utterance.voice = engineVoice;
    utterance.lang = engineVoice?.lang || chosen?.lang || targetLanguage(languageStore.language === "zh");
    utterance.onstart = () => {
      hooks.started();
      onStart();
    };
    utterance.onend = hooks.ended;
    utterance.onerror = (e) => (e.error === "canceled" || e.error === "interrupted" ? hooks.ended() : hooks.failed());
    synth.cancel();
    synth.speak(utterance);
    return () => synth.cancel();
  });
}
