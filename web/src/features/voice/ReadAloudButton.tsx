// "朗读" on a reply: the Hub's read-aloud model turns the reply into audio
// and the page plays it. Shown only while the account holds that grant; a
// new grant revision, another account or another text stops what plays.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { captureSpeech, getHubVoiceSnapshot, subscribeHubVoice } from "#/hub/voice/hubVoice";
import { runSpeechModel } from "#/hub/voice/speechModels";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { TTS_TEXT_MAX } from "./doubaoTts";
import { playMp3 } from "./speechOutput";
import "./speechTexts";

type Phase = "idle" | "generating" | "playing" | "failed";
export const READ_ALOUD_PLAYER_ID = "ravo-read-aloud";

export function readAloudState(text: string): "ok" | "empty" | "long" {
  const trimmed = text.trim();
  if (!trimmed) return "empty";
  return trimmed.length > TTS_TEXT_MAX ? "long" : "ok";
}

export function ReadAloudButton({ text, visible = true }: { text: string; visible?: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const snapshot = useSyncExternalStore(subscribeHubVoice, getHubVoiceSnapshot);
  const grant = snapshot.speech?.tts;
  const revision = grant?.available ? grant.revision : "";
  // A change of grant, account or text ends the reading: the phase belongs
  // to the context it was set in, and the running request is aborted.
  const context = `${revision}|${snapshot.scopeKey}|${text}`;
  const [held, setHeld] = useState<{ context: string; phase: Phase }>({ context, phase: "idle" });
  const phase: Phase = held.context === context ? held.phase : "idle";
  const setPhase = (next: Phase) => setHeld({ context, phase: next });
  const running = useRef<AbortController | null>(null);

  const stop = () => {
    running.current?.abort();
    running.current = null;
  };
  useEffect(
    () => () => {
      running.current?.abort();
      running.current = null;
    },
    [context],
  );

  if (!grant?.available) return null;
  const state = readAloudState(text);
  const start = async () => {
    const capture = captureSpeech("tts");
    if (!capture) return setPhase("failed");
    const controller = new AbortController();
    running.current = controller;
    setPhase("generating");
    const result = await runSpeechModel(capture, { text: text.trim() }, controller.signal);
    if (controller.signal.aborted) return;
    if (!result.ok) {
      running.current = null;
      return setPhase("failed");
    }
    try {
      await playMp3(result.value, READ_ALOUD_PLAYER_ID, controller.signal, () => setPhase("playing"));
      if (running.current === controller) setPhase("idle");
    } catch {
      if (running.current === controller) setPhase("failed");
    } finally {
      if (running.current === controller) running.current = null;
    }
  };
  const busy = phase === "generating" || phase === "playing";
  const label = phase === "generating" ? t("speech.cancel") : phase === "playing" ? t("speech.stop") : t("speech.listen");
  const line = state === "long" ? t("speech.long") : phase === "failed" ? t("speech.failed") : t("speech.ai", { host: grant.host });
  return (
    <span data-testid="read-aloud" data-phase={phase} style={{ display: "inline-flex", alignItems: "center", gap: 6, opacity: visible || busy ? 1 : 0, transition: "opacity 120ms" }}>
      <button
        type="button"
        data-testid="read-aloud-button"
        disabled={!busy && state !== "ok"}
        onClick={() => {
          if (busy) {
            stop();
            setPhase("idle");
          } else void start();
        }}
        style={{ border: "none", background: "transparent", color: busy ? c.accent : c.textMuted, font: "inherit", fontSize: 12, cursor: !busy && state !== "ok" ? "default" : "pointer", padding: 0 }}
      >
        {label}
      </button>
      <span data-testid="read-aloud-line" style={{ fontSize: 11, color: phase === "failed" ? c.failed : c.textMuted }}>
        {line}
      </span>
    </span>
  );
}
