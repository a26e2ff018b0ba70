// How a call reads its replies aloud: the Hub's read-aloud model when the
// account is granted one, else the user's own synthesis credentials, else a
// system voice. A source that fails mid-call gives way to the system voice
// rather than leave the caller in silence.
import { captureSpeech } from "#/hub/voice/hubVoice";
import { runSpeechModel } from "#/hub/voice/speechModels";
import { t } from "#/i18n/translate";
import { loadVoiceCredentials } from "#/platform/voiceCredentials";
import { parseVoiceCredentials, type SpeechCredentials } from "./credentials";
import { canUsePersonalDoubaoTts, markPersonalDoubaoTtsUnavailable, synthesizeDoubaoTts } from "./doubaoTts";
import type { SpeechDriver } from "./sentenceQueue";
import { playMp3, speakWithSystemVoice } from "./speechOutput";
import { formatSystemVoiceName } from "./systemVoices";
import "./speechTexts";

export const CALL_PLAYER_ID = "ravo-call";
const PERSONAL_DEADLINE_MS = 7_000;

export interface CallSpeech extends SpeechDriver<string> {
  outputLabel: string;
}

// A source that makes clips: fetched ahead by the sentence queue, played in
// turn, and read by a system voice when a clip does not come.
function clipSpeech(outputLabel: string, fetchClip: (text: string, signal: AbortSignal) => Promise<string | null>): CallSpeech {
  return {
    outputLabel,
    prefetch: fetchClip,
    playClip: (clip, signal, onStart) => playMp3(clip, CALL_PLAYER_ID, signal, onStart),
    speak: async (text, signal, onStart) => {
      const clip = await fetchClip(text, signal);
      if (signal.aborted) return;
      if (clip) return playMp3(clip, CALL_PLAYER_ID, signal, onStart);
      return speakWithSystemVoice(text, CALL_PLAYER_ID, signal, onStart);
    },
  };
}

export async function getCallSpeech(): Promise<CallSpeech> {
  const own: SpeechCredentials | null = parseVoiceCredentials(await loadVoiceCredentials().catch(() => null));
  const grant = captureSpeech("tts");
  if (grant) {
    return clipSpeech(grant.grant.label, async (text, signal) => {
      const result = await runSpeechModel(grant, { text }, signal);
      return result.ok ? result.value : null;
    });
  }
  if (own && canUsePersonalDoubaoTts(own)) {
    return clipSpeech(t("speech.personalDoubaoOutput"), async (text, signal) => {
      if (!canUsePersonalDoubaoTts(own)) return null;
      const result = await synthesizeDoubaoTts(own, text, { signal, timeoutMs: PERSONAL_DEADLINE_MS });
      if (result.ok) return result.audio;
      if (result.error === "not_enabled" || result.error === "auth_failed") markPersonalDoubaoTtsUnavailable(own);
      return null;
    });
  }
  return {
    outputLabel: t("call.system"),
    speak: (text, signal, onStart) => speakWithSystemVoice(text, CALL_PLAYER_ID, signal, onStart),
  };
}

export function formatCallSystemOutputLabel(voice: { name: string; id: string } | null, chinese: boolean): string {
  return voice ? `${t("call.system")} · ${formatSystemVoiceName(voice, chinese)}` : t("call.system");
}

// A reply's spoken summary as the sentences the queue reads one by one.
export function summarySentences(summary: string): string[] {
  return summary
    .split(/(?<=[。！？!?])|(?<=\.)\s+/)
    .map((s) => s.trim())
    .filter(Boolean);
}
