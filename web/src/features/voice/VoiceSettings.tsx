// The voice category of the settings: the Hub's shared voice service of the
// network, the user's own speech credentials (kept in the system keychain,
// never shown again once saved), the microphone and a recognition test.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { clearHubVoiceConfig, refreshHubVoiceConfig, saveHubVoiceConfig } from "#/hub/voice/hubVoice";
import { hasHubVoiceSettings } from "#/hub/voice/snapshot";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { clearVoiceCredentials, loadVoiceCredentials, saveVoiceCredentials, subscribeVoiceCredentials, voiceStorageKind } from "#/platform/voiceCredentials";
import { captureSupported, loadMicDeviceId, micListView, MicError, saveMicDeviceId, startCapture } from "./capture";
import { authModeOf, mergeOnSave, parseVoiceCredentials, type AuthMode, type SpeechCredentials } from "./credentials";
import { pcmChunksToWav } from "./pcm";
import { currentRecognitionSource, recognizeWav } from "./recognize";
import { useHubVoice } from "./useHubVoice";
import { Block, Field, useStyles } from "./settingsControls";
import { SpeakerBlock, SpeechModelsBlock } from "./SpeechBlocks";
import "./texts";
import "./settingsTexts";

export const TEST_RECORD_MS = 3000;

function CredentialsBlock() {
  const { t } = useTranslation();
  const s = useStyles();
  const [stored, setStored] = useState<SpeechCredentials | null>(null);
  const [mode, setMode] = useState<AuthMode>("api-key");
  const [appId, setAppId] = useState("");
  // The secret field starts empty and is cleared after every save.
  const [secret, setSecret] = useState("");
  const [endpoint, setEndpoint] = useState("");
  const [message, setMessage] = useState<{ text: string; ok: boolean } | null>(null);

  useEffect(() => {
    let live = true;
    const read = () =>
      void loadVoiceCredentials().then((v) => {
        if (!live) return;
        const parsed = parseVoiceCredentials(v);
        setStored(parsed);
        if (parsed) {
          setMode(authModeOf(parsed));
          setAppId(parsed.appId);
          setEndpoint(parsed.endpoint);
        }
      });
    read();
    const off = subscribeVoiceCredentials(read);
    return () => {
      live = false;
      off();
    };
  }, []);

  const save = async () => {
    const merged = mergeOnSave(stored, { mode, appId, secret, endpoint, streamEndpoint: stored?.streamEndpoint ?? "", streamResourceId: stored?.streamResourceId ?? "" });
    if (!merged.ok) return setMessage({ text: t(merged.key), ok: false });
    const written = await saveVoiceCredentials({ ...merged.value });
    setSecret("");
    setMessage(written.ok ? { text: t("voiceSettings.saved"), ok: true } : { text: written.error, ok: false });
  };
  const clear = async () => {
    const done = await clearVoiceCredentials();
    setSecret("");
    setMessage(done.ok ? { text: t("voiceSettings.cleared"), ok: true } : { text: done.error, ok: false });
  };

  const status = stored ? t("voiceSettings.configured", { tail: stored.accessToken.slice(-4) }) : t("voiceSettings.unconfigured");
  return (
    <Block testId="voice-credentials">
      <div style={{ display: "flex", alignItems: "baseline", justifyContent: "space-between", gap: 12 }}>
        <h4 style={s.title}>{t("voiceSettings.personalTitle")}</h4>
        <span data-testid="voice-credentials-status" style={{ fontSize: 12, color: stored ? theme.colors.running : theme.colors.textMuted }}>
          {status}
        </span>
      </div>
      <p style={s.muted}>{t(voiceStorageKind() === "keychain" ? "voiceSettings.keychain" : "voiceSettings.noStore")}</p>
      <div role="radiogroup" style={{ display: "flex", gap: 14, fontSize: 13, color: theme.colors.text }}>
        {(["api-key", "app-token"] as const).map((m) => (
          <label key={m} style={{ display: "inline-flex", alignItems: "center", gap: 6, cursor: "pointer" }}>
            <input type="radio" name="voice-mode" data-testid={`voice-mode-${m}`} checked={mode === m} onChange={() => setMode(m)} />
            {t(m === "api-key" ? "voiceSettings.modeKey" : "voiceSettings.modeApp")}
          </label>
        ))}
      </div>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 10 }}>
        {mode === "app-token" ? (
          <Field label="App ID">
            <input data-testid="voice-app-id" style={s.input} value={appId} onChange={(e) => setAppId(e.target.value)} autoComplete="off" spellCheck={false} />
          </Field>
        ) : null}
        <Field label={mode === "app-token" ? "Access Token" : "API Key"}>
          <input
            data-testid="voice-secret"
            type="password"
            style={s.input}
            value={secret}
            placeholder={stored && authModeOf(stored) === mode ? t("voiceSettings.keepSecret") : ""}
            onChange={(e) => setSecret(e.target.value)}
            autoComplete="off"
          />
        </Field>
        <Field label={t("voiceSettings.endpoint")}>
          <input data-testid="voice-endpoint" style={s.input} value={endpoint} placeholder={t("voiceSettings.endpointDefault")} onChange={(e) => setEndpoint(e.target.value)} spellCheck={false} />
        </Field>
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <button type="button" data-testid="voice-save" style={s.primary} onClick={() => void save()}>
          {t("voiceSettings.save")}
        </button>
        {stored ? (
          <button type="button" data-testid="voice-clear" style={s.button} onClick={() => void clear()}>
            {t("voiceSettings.clear")}
          </button>
        ) : null}
        {message ? (
          <span role="status" data-testid="voice-credentials-message" style={{ fontSize: 12, color: message.ok ? theme.colors.running : theme.colors.failed }}>
            {message.text}
          </span>
        ) : null}
      </div>
    </Block>
  );
}

function HubBlock({ cfg }: { cfg: HubConfig }) {
  const { t } = useTranslation();
  const s = useStyles();
  const snap = useHubVoice(cfg);
  const [token, setToken] = useState("");
  const [message, setMessage] = useState<string | null>(null);
  if (!hasHubVoiceSettings(snap)) return null;
  const status = snap.enabled
    ? snap.keyHint
      ? t("hubVoice.statusEnabledHint", { tail: snap.keyHint })
      : t("hubVoice.statusEnabled")
    : snap.configured
      ? t("hubVoice.statusDisabled", { tail: snap.keyHint || "…" })
      : t("hubVoice.statusUnconfigured");
  const write = async (body: Record<string, unknown> | null) => {
    const out = body ? await saveHubVoiceConfig(body) : await clearHubVoiceConfig();
    setToken("");
    if (out.ok) setMessage(t(body ? "hubVoice.saved" : "hubVoice.cleared"));
    else if (out.error === "network") setMessage(t("hubVoice.err.network"));
    else setMessage(t(body ? "hubVoice.saveFailed" : "hubVoice.clearFailed", { msg: out.message || out.error }));
  };
  const fields = { provider: "doubao", auth_mode: snap.authMode, app_id: snap.appId, endpoint: snap.endpoint };
  return (
    <Block testId="voice-hub">
      <div style={{ display: "flex", alignItems: "baseline", justifyContent: "space-between", gap: 12 }}>
        <h4 style={s.title}>{t("hubVoice.title")}</h4>
        <span data-testid="voice-hub-status" style={{ fontSize: 12, color: snap.enabled ? theme.colors.running : theme.colors.textMuted }}>
          {status}
        </span>
      </div>
      {snap.canManage ? (
        <>
          <label style={{ display: "inline-flex", alignItems: "center", gap: 8, fontSize: 13, color: theme.colors.text }}>
            <input
              type="checkbox"
              data-testid="voice-hub-enable"
              checked={snap.enabled}
              disabled={!snap.configured}
              onChange={(e) => void write({ ...fields, enabled: e.target.checked })}
            />
            {t("hubVoice.enableSwitch")}
          </label>
          <Field label="API Key">
            <input data-testid="voice-hub-key" type="password" style={s.input} value={token} placeholder={snap.keyHint ? t("voiceSettings.keepSecret") : ""} onChange={(e) => setToken(e.target.value)} autoComplete="off" />
          </Field>
          <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
            <button type="button" data-testid="voice-hub-save" style={s.primary} onClick={() => void write({ ...fields, auth_mode: "api-key", enabled: snap.configured ? snap.enabled : true, ...(token.trim() ? { access_token: token.trim() } : {}) })}>
              {t("hubVoice.save")}
            </button>
            {snap.configured ? (
              <button type="button" data-testid="voice-hub-clear" style={s.button} onClick={() => void write(null)}>
                {t("hubVoice.clear")}
              </button>
            ) : null}
            {message ? <span role="status" style={{ fontSize: 12, color: theme.colors.textSecondary }}>{message}</span> : null}
          </div>
          <p style={{ ...s.muted, color: snap.vaultReady ? theme.colors.textMuted : theme.colors.blocked }}>{t(snap.vaultReady ? "hubVoice.adminFooter" : "hubVoice.vaultMissing")}</p>
        </>
      ) : (
        <p style={s.muted}>{t(snap.enabled ? "hubVoice.memberFooterEnabled" : "hubVoice.memberFooterDisabled")}</p>
      )}
      {/* The speech models block carries the refresh when it shows. */}
      {snap.speech && (snap.speech.asr.available || snap.canManage) ? null : (
        <button type="button" style={{ ...s.button, alignSelf: "flex-start" }} onClick={() => void refreshHubVoiceConfig(true)}>
          {t("speech.refresh")}
        </button>
      )}
    </Block>
  );
}

function MicBlock() {
  const { t } = useTranslation();
  const s = useStyles();
  const [devices, setDevices] = useState<MediaDeviceInfo[]>([]);
  const [chosen, setChosen] = useState(loadMicDeviceId());
  const [notice, setNotice] = useState(false);
  useEffect(() => {
    if (!captureSupported()) return;
    // A chosen device that is no longer listed falls back to the default,
    // saved so, with the notice once.
    const apply = (list: MediaDeviceInfo[]) => {
      setDevices(list);
      if (micListView(list, loadMicDeviceId()).removed) {
        saveMicDeviceId("");
        setChosen("");
        setNotice(true);
      }
    };
    const read = () => void navigator.mediaDevices.enumerateDevices().then(apply, () => setDevices([]));
    read();
    navigator.mediaDevices.addEventListener?.("devicechange", read);
    return () => navigator.mediaDevices.removeEventListener?.("devicechange", read);
  }, []);
  const view = micListView(devices, chosen);
  return (
    <Block testId="voice-mic">
      <h4 style={s.title}>{t("voiceSettings.micTitle")}</h4>
      <select
        data-testid="voice-mic-select"
        style={s.input}
        value={view.selected}
        onChange={(e) => {
          saveMicDeviceId(e.target.value);
          setChosen(e.target.value);
          setNotice(false);
        }}
      >
        {view.options.map((o) => (
          <option key={o.id || "default"} value={o.id}>
            {o.id ? (o.label ?? t("voice.mic.numbered", { n: o.number })) : t("voice.mic.default")}
          </option>
        ))}
      </select>
      {view.needsPermission && captureSupported() ? (
        <button
          type="button"
          style={{ ...s.button, alignSelf: "flex-start" }}
          onClick={() =>
            void navigator.mediaDevices
              .getUserMedia({ audio: true })
              .then((st) => st.getTracks().forEach((tr) => tr.stop()))
              .then(() => navigator.mediaDevices.enumerateDevices().then(setDevices))
              .catch(() => undefined)
          }
        >
          {t("voice.mic.allow")}
        </button>
      ) : null}
      {notice ? (
        <p role="status" data-testid="voice-mic-removed" style={{ ...s.muted, color: theme.colors.blocked }}>
          {t("voice.mic.removed")}
        </p>
      ) : null}
      <p style={s.muted}>{t("voice.mic.explain")}</p>
    </Block>
  );
}

function TestBlock() {
  const { t } = useTranslation();
  const s = useStyles();
  const [phase, setPhase] = useState<"idle" | "recording" | "recognizing">("idle");
  const [result, setResult] = useState<{ text: string; ok: boolean } | null>(null);
  const run = async () => {
    setResult(null);
    setPhase("recording");
    const chunks: Int16Array[] = [];
    let tap;
    try {
      tap = await startCapture({ blockSize: 4096, deviceId: loadMicDeviceId(), onBlock: (b) => chunks.push(b), isCurrent: () => true });
    } catch (e) {
      setPhase("idle");
      return setResult({ text: t(e instanceof MicError ? e.key : "voice.mic.failed"), ok: false });
    }
    if (!tap) return setPhase("idle");
    await new Promise((r) => setTimeout(r, TEST_RECORD_MS));
    tap.stop();
    setPhase("recognizing");
    const out = await recognizeWav(await currentRecognitionSource(), pcmChunksToWav(chunks, tap.rate, 1).wav);
    setPhase("idle");
    setResult(out.ok ? { text: out.text || t("voice.nothingHeard"), ok: Boolean(out.text) } : { text: out.message, ok: false });
  };
  return (
    <Block testId="voice-test" last>
      <h4 style={s.title}>{t("voiceSettings.testTitle")}</h4>
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <button type="button" data-testid="voice-test-run" style={s.button} disabled={phase !== "idle" || !captureSupported()} onClick={() => void run()}>
          {phase === "recording" ? t("voiceSettings.testRecording") : phase === "recognizing" ? t("voice.transcribing") : t("voiceSettings.testRun")}
        </button>
        {result ? (
          <span role="status" data-testid="voice-test-result" style={{ fontSize: 13, color: result.ok ? theme.colors.text : theme.colors.failed }}>
            {result.text}
          </span>
        ) : null}
      </div>
    </Block>
  );
}

export function VoiceSettings({ cfg }: { cfg: HubConfig }) {
  return (
    <div data-testid="voice-settings">
      <HubBlock cfg={cfg} />
      <SpeechModelsBlock />
      <CredentialsBlock />
      <MicBlock />
      <SpeakerBlock />
      <TestBlock />
    </div>
  );
}
