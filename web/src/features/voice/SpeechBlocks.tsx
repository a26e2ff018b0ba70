// The voice settings' speech blocks: where dictation goes (the user's own
// service or the Hub's granted model), the realtime and read-aloud grants
// with a try-out, and the system voice calls read with, with a preview.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { getHubVoiceSnapshot, refreshHubVoiceConfig, subscribeHubVoice } from "#/hub/voice/hubVoice";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { readStored, writeStored } from "#/platform/storage";
import { loadVoiceCredentials, subscribeVoiceCredentials } from "#/platform/voiceCredentials";
import { parseVoiceCredentials } from "./credentials";
import { TTS_TEXT_MAX } from "./doubaoTts";
import { ReadAloudButton } from "./ReadAloudButton";
import { Block, useStyles } from "./settingsControls";
import { speakWithSystemVoice, SYSTEM_VOICE_KEY } from "./speechOutput";
import { formatSystemVoiceName, formatSystemVoiceOptionLabel, listSystemVoices, pickSystemVoice, rankSystemVoices, selectableSystemVoices, targetLanguage, type SystemVoice } from "./systemVoices";
import "./speechTexts";

function useOwnCredentials(): boolean {
  const [own, setOwn] = useState(false);
  useEffect(() => {
    let live = true;
    const read = () =>
      void loadVoiceCredentials()
        .then((v) => live && setOwn(parseVoiceCredentials(v) !== null))
        .catch(() => live && setOwn(false));
    read();
    const off = subscribeVoiceCredentials(read);
    return () => {
      live = false;
      off();
    };
  }, []);
  return own;
}

export function SpeechModelsBlock() {
  const { t } = useTranslation();
  const s = useStyles();
  const snap = useSyncExternalStore(subscribeHubVoice, getHubVoiceSnapshot);
  const own = useOwnCredentials();
  const [sample, setSample] = useState(() => t("speech.sample"));
  const speech = snap.speech;
  if (!speech) return null;
  const asr = speech.asr;
  const showModels = asr.available || snap.canManage;
  const actual = own ? t("speech.personal") : asr.available ? t("speech.via", { name: asr.label, model: asr.model }) : t("speech.noGrant");
  const footer = asr.available ? (own ? t("speech.fallback", { name: asr.label }) : t("speech.relay", { host: asr.host })) : "";
  return (
    <>
      {showModels ? (
        <Block testId="voice-speech-models">
          <h4 style={s.title}>{t("speech.title")}</h4>
          <div style={{ display: "flex", alignItems: "center", gap: 10, fontSize: 13, color: theme.colors.text }}>
            <span style={{ color: theme.colors.textSecondary }}>{t("speech.actual")}</span>
            <span data-testid="voice-speech-actual">{actual}</span>
            <button type="button" data-testid="voice-speech-refresh" style={{ ...s.button, marginLeft: "auto" }} onClick={() => void refreshHubVoiceConfig(true)}>
              {t("speech.refresh")}
            </button>
          </div>
          {footer ? <p style={s.muted}>{footer}</p> : null}
        </Block>
      ) : null}
      {speech.grok.available ? (
        <Block testId="voice-speech-grok">
          <h4 style={s.title}>{t("speech.grok")}</h4>
          <span style={{ fontSize: 13, color: theme.colors.text }}>Grok Voice · {speech.grok.model}</span>
          <p style={s.muted}>{t("speech.grokMember")}</p>
        </Block>
      ) : null}
      {speech.tts.available ? (
        <Block testId="voice-speech-tts">
          <h4 style={s.title}>{t("speech.tts")}</h4>
          <textarea data-testid="voice-speech-tts-text" rows={2} maxLength={TTS_TEXT_MAX + 1} placeholder={t("speech.test")} value={sample} onChange={(e) => setSample(e.target.value)} style={{ ...s.input, resize: "vertical" }} />
          <ReadAloudButton text={sample} />
        </Block>
      ) : null}
    </>
  );
}

function useSystemVoices(): { voices: SystemVoice[]; loaded: boolean } {
  const [state, setState] = useState<{ voices: SystemVoice[]; loaded: boolean }>({ voices: [], loaded: false });
  useEffect(() => {
    const synth = globalThis.speechSynthesis;
    let live = true;
    const read = () => void listSystemVoices(synth).then((voices) => live && setState({ voices, loaded: true }));
    read();
    synth?.addEventListener?.("voiceschanged", read);
    return () => {
      live = false;
      synth?.removeEventListener?.("voiceschanged", read);
    };
  }, []);
  return state;
}

export function SpeakerBlock() {
  const { t, language } = useTranslation();
  const s = useStyles();
  const chinese = language === "zh";
  const { voices, loaded } = useSystemVoices();
  const [chosen, setChosen] = useState(() => (readStored(SYSTEM_VOICE_KEY) ?? "").trim());
  const [preview, setPreview] = useState<"idle" | "playing" | "failed">("idle");
  const running = useRef<AbortController | null>(null);
  useEffect(() => () => running.current?.abort(), []);
  const ranked = rankSystemVoices(voices, targetLanguage(chinese));
  const selectable = selectableSystemVoices(ranked);
  const picked = pickSystemVoice(ranked, chosen);
  const options = picked.voice && !picked.fallback && chosen && !selectable.some((v) => v.id === chosen) ? [...selectable, picked.voice] : selectable;
  const best = selectable[0];
  const value = chosen && !picked.fallback ? chosen : "";
  const stopPreview = () => {
    running.current?.abort();
    running.current = null;
    setPreview("idle");
  };
  const startPreview = async () => {
    const controller = new AbortController();
    running.current = controller;
    setPreview("playing");
    try {
      await speakWithSystemVoice(t("call.voice.sample"), "ravo-voice-preview", controller.signal, () => {}, value || undefined);
      if (running.current === controller) setPreview("idle");
    } catch {
      if (running.current === controller) setPreview("failed");
    } finally {
      if (running.current === controller) running.current = null;
    }
  };
  return (
    <Block testId="voice-speaker">
      <h4 style={s.title}>{t("voiceSettings.speaker")}</h4>
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <select
          data-testid="voice-speaker-select"
          style={{ ...s.input, flex: 1 }}
          value={value}
          onChange={(e) => {
            stopPreview();
            writeStored(SYSTEM_VOICE_KEY, e.target.value);
            setChosen(e.target.value);
          }}
        >
          <option value="">{best ? t("call.voice.autoWith", { name: formatSystemVoiceName(best, chinese) }) : t("call.voice.auto")}</option>
          {options.map((v) => (
            <option key={v.id} value={v.id}>
              {formatSystemVoiceOptionLabel(v, chinese)}
            </option>
          ))}
        </select>
        <button type="button" data-testid="voice-speaker-preview" style={s.button} disabled={!globalThis.speechSynthesis} onClick={() => (preview === "playing" ? stopPreview() : void startPreview())}>
          {preview === "playing" ? t("call.voice.stopPreview") : t("call.voice.preview")}
        </button>
      </div>
      {picked.fallback ? (
        <p role="status" data-testid="voice-speaker-fallback" style={{ ...s.muted, color: theme.colors.blocked }}>
          {t("call.voice.fallback")}
        </p>
      ) : null}
      {loaded && voices.length === 0 ? <p data-testid="voice-speaker-empty" style={s.muted}>{t("call.voice.empty")}</p> : null}
      {preview === "failed" ? (
        <p role="status" style={{ ...s.muted, color: theme.colors.failed }}>
          {t("call.voice.previewError")}
        </p>
      ) : null}
    </Block>
  );
}
