// The composer's talk control: hold to record (slide up 60 px, move onto the
// cancel target or press Esc to cancel, Enter finishes), release to
// transcribe into the message box at the selection frozen when the control
// was pressed.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { openSettingsWindow } from "#/platform/windows/settingsWindow";
import { useHubVoice } from "./useHubVoice";
import { formatElapsed, useVoiceInput } from "./useVoiceInput";
import { insertAtSelection, isRecording, type VoiceZone } from "./voiceStep";
import "./texts";

export interface VoiceInputButtonProps {
  cfg: HubConfig;
  textarea: RefObject<HTMLTextAreaElement | null>;
  value: string;
  onChange(next: string): void;
  disabled?: boolean;
}

const ZONES: ReadonlySet<string> = new Set<VoiceZone>(["neutral", "cancel", "toText"]);

// The target under the pointer while it is held. The control captures the
// pointer, so its move events alone cannot say where it is. Elsewhere there
// is no zone and the slide distance decides.
export function zoneUnder(doc: Pick<Document, "elementFromPoint">, x: number, y: number): VoiceZone | undefined {
  const zone = doc.elementFromPoint(x, y)?.closest<HTMLElement>("[data-voice-zone]")?.dataset.voiceZone;
  return zone && ZONES.has(zone) ? (zone as VoiceZone) : undefined;
}

export function VoiceInputButton({ cfg, textarea, value, onChange, disabled }: VoiceInputButtonProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  useHubVoice(cfg);
  const frozen = useRef({ start: 0, end: 0 });
  const caret = useRef<number | null>(null);
  const voice = useVoiceInput({
    onInsert: (text) => {
      // The controlled textarea holds the newest value.
      const current = textarea.current?.value ?? value;
      const { value: next, cursor } = insertAtSelection(current, frozen.current.start, frozen.current.end, text);
      caret.current = cursor;
      onChange(next);
    },
  });
  const recording = isRecording(voice.state.phase);
  const { controller } = voice;

  // The cursor goes after the inserted text once React has committed it.
  useLayoutEffect(() => {
    if (caret.current === null || !textarea.current) return;
    const el = textarea.current;
    el.focus();
    el.setSelectionRange(caret.current, caret.current);
    caret.current = null;
  }, [value, textarea]);

  useEffect(() => {
    if (!recording) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.key === "Escape") controller.cancel();
      else if (e.key === "Enter" && !e.shiftKey && !e.ctrlKey && !e.metaKey && !e.altKey) controller.release();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [recording, controller]);

  const press = (y: number) => {
    const el = textarea.current;
    frozen.current = el ? { start: el.selectionStart, end: el.selectionEnd } : { start: value.length, end: value.length };
    controller.press(y);
  };

  const phase = voice.state.phase;
  const label =
    phase === "starting" ? t("voice.preparing") : phase === "cancelArmed" ? t("voice.releaseCancel") : recording ? t("voice.releaseText") : phase === "transcribing" ? t("voice.transcribing") : t("voice.holdSpaced");
  const notice = voice.state.notice ? t(voice.state.notice.key, voice.state.notice.params) : null;
  const small = { border: `1px solid ${c.border}`, background: c.card, color: c.text, borderRadius: 8, padding: "4px 10px", font: "inherit", fontSize: 12, cursor: "pointer" } as const;

  return (
    <span style={{ position: "relative", display: "inline-flex", alignItems: "center", gap: 6 }} data-testid="voice-input" data-phase={phase}>
      {recording ? (
        <span data-testid="voice-zones" style={{ position: "absolute", left: 0, bottom: "100%", marginBottom: 8, display: "flex", gap: 8, padding: 6, borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, boxShadow: "0 6px 18px rgba(0,0,0,0.12)", zIndex: 6, whiteSpace: "nowrap" }}>
          {(
            [
              // Cancel right above the control, where sliding up leads anyway.
              ["cancel", "voice.releaseCancel", phase === "cancelArmed", c.failed],
              ["toText", "voice.releaseText", phase === "toTextArmed", c.accent],
            ] as const
          ).map(([zone, key, armed, tone]) => (
            <span
              key={zone}
              data-testid={`voice-zone-${zone}`}
              data-voice-zone={zone}
              data-armed={armed ? "1" : "0"}
              style={{ padding: "10px 16px", borderRadius: 8, fontSize: 12, userSelect: "none", border: `1px solid ${armed ? tone : c.border}`, background: armed ? tone : c.bg, color: armed ? "#ffffff" : c.textSecondary }}
            >
              {t(key)}
            </span>
          ))}
        </span>
      ) : null}
      <button
        type="button"
        data-testid="voice-hold"
        data-voice-zone={recording ? "neutral" : undefined}
        aria-label={t("voice.input")}
        disabled={disabled || !voice.available || phase === "transcribing"}
        title={voice.available ? t("voice.holdHint") : t("voice.unsupported")}
        onPointerDown={(e) => {
          if (e.button !== 0) return;
          e.currentTarget.setPointerCapture?.(e.pointerId);
          press(e.clientY);
        }}
        onPointerMove={(e) => controller.move(e.clientY, zoneUnder(document, e.clientX, e.clientY))}
        onPointerUp={() => controller.release()}
        onPointerCancel={() => controller.cancel()}
        style={{ ...small, background: recording ? (phase === "cancelArmed" ? c.failed : c.accent) : c.card, color: recording ? "#ffffff" : c.text, userSelect: "none", touchAction: "none" }}
      >
        {label}
      </button>
      {recording ? (
        <span data-testid="voice-recording" style={{ display: "inline-flex", alignItems: "center", gap: 6, fontSize: 12, color: c.textMuted }}>
          <span data-testid="voice-elapsed" style={{ fontVariantNumeric: "tabular-nums" }}>
            {formatElapsed(voice.elapsedMs)}
          </span>
          <span aria-hidden style={{ width: 48, height: 6, borderRadius: 3, background: c.border, overflow: "hidden" }}>
            <span data-testid="voice-level" style={{ display: "block", height: "100%", width: `${Math.round(voice.level * 100)}%`, background: c.accent }} />
          </span>
          {voice.source.kind === "hubModel" ? <span data-testid="voice-source" style={{ color: c.textSecondary, fontWeight: 600 }}>{t("voice.sourceHub", { name: voice.source.label })}</span> : null}
          <span>{t("voice.recordingDesktop")}</span>
        </span>
      ) : null}
      {notice && !recording ? (
        <span role="status" data-testid="voice-notice" style={{ fontSize: 12, color: c.textMuted }}>
          {notice}
        </span>
      ) : null}
      {voice.state.settingsPrompt ? (
        <button type="button" data-testid="voice-settings-link" onClick={() => void openSettingsWindow("voice")} style={{ ...small, border: "none", color: c.accent, background: "transparent" }}>
          {t("voice.settingsLink")}
        </button>
      ) : null}
    </span>
  );
}
