// One scene's suggestion: the editable excerpt, the ask, and the answer with
// its one use. Nothing is sent or done without the user pressing for it.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/decisions";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { AdminButton, AdminMuted, AdminNotice } from "#/ui/adminPanel";
import { Modal } from "#/ui/Modal";
import { requestAdvice } from "./client";
import type { DecisionActionProps } from "./DecisionAction";
import { failureKey, type DecisionAdvice } from "./replies";
import type { ActiveDecisions } from "./session";
import { adviceLines, EXCERPT_MAX, prefill, candidateActionKey } from "./sheetModel";
import { currentDecisions } from "./session";

export interface DecisionSheetProps extends DecisionActionProps {
  active: ActiveDecisions;
  onClose(): void;
}

export default function DecisionSheet(props: DecisionSheetProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const { cfg, active, scene } = props;
  const [first] = useState(() => prefill(props.text, props.evidence));
  const [text, setText] = useState(first.text);
  const [evidence, setEvidence] = useState(first.evidence);
  const [asking, setAsking] = useState(false);
  const [using, setUsing] = useState(false);
  const [advice, setAdvice] = useState<DecisionAdvice | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const controller = useRef<AbortController | null>(null);
  useEffect(() => () => controller.current?.abort(), []);

  const review = scene === "review";
  const engineName = t(`dec.engine.${active.engine}`);
  const blank = text.trim() === "" || (review && evidence.trim() === "");

  const edit = (set: (v: string) => void) => (value: string) => {
    set(value);
    setAdvice(null);
    setError(null);
  };

  const ask = async () => {
    if (asking || blank) return;
    const run = new AbortController();
    controller.current = run;
    setAsking(true);
    const result = await requestAdvice(cfg, active, scene, { text, evidence: review ? evidence : undefined, exclude: props.exclude, projectId: props.projectId, groupId: props.groupId }, run.signal);
    if (run.signal.aborted || result === null) return;
    setAsking(false);
    if (result.ok) setAdvice(result.value);
    else setError(result.error);
  };

  const use = async () => {
    const candidate = advice?.candidate;
    if (!candidate || using) return;
    setUsing(true);
    try {
      if (currentDecisions(cfg) !== active) return setError("plugin_changed");
      if (props.check && !(await props.check(candidate))) return setError("not_available");
      if (currentDecisions(cfg) !== active) return setError("plugin_changed");
      if (props.onUse) {
        props.onUse(candidate);
        props.onClose();
        return;
      }
      await navigator.clipboard.writeText(candidate.label).then(
        () => setCopied(true),
        () => setError("failed"),
      );
    } finally {
      setUsing(false);
    }
  };

  const area = (label: string, value: string, onChange: (v: string) => void, testId: string) => (
    <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary }}>
      {label}
      <textarea
        data-testid={testId}
        value={value}
        maxLength={EXCERPT_MAX}
        rows={review ? 3 : 4}
        onChange={(e) => onChange(e.target.value)}
        style={{ resize: "vertical", padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13.5, lineHeight: 1.5 }}
      />
    </label>
  );

  const lines = advice ? adviceLines(scene, active.engine, advice) : null;

  return (
    <Modal label={t(`dec.scene.${scene}`)} onClose={props.onClose} width={480} testId="dec-sheet">
      <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        <h2 style={{ margin: 0, fontSize: 16, fontWeight: 650 }}>{t(`dec.scene.${scene}`)}</h2>
        <AdminMuted>{t(first.trimmed ? "dec.sheet.trimmed" : "dec.sheet.editable")}</AdminMuted>
        {area(t(review ? "dec.sheet.criteria" : "dec.sheet.text"), text, edit(setText), "dec-sheet-text")}
        {review ? area(t("dec.sheet.reply"), evidence, edit(setEvidence), "dec-sheet-evidence") : null}
        {review && advice ? null : <AdminMuted>{t(active.engine === "local" ? "dec.engineNote.local" : "dec.panel.sendingNote")}</AdminMuted>}
        <div style={{ display: "flex", gap: 8 }}>
          <AdminButton tone="primary" testId="dec-sheet-ask" disabled={blank || asking} onPress={() => void ask()}>
            {asking ? t("dec.sheet.asking") : active.engine === "local" ? t("dec.sheet.askLocal") : t("dec.sheet.askRemote", { provider: engineName })}
          </AdminButton>
          <AdminButton testId="dec-sheet-close" onPress={props.onClose}>
            {t("dec.sheet.close")}
          </AdminButton>
        </div>
        {error ? (
          <AdminNotice tone="error" testId="dec-sheet-error">
            {t(failureKey(error))}
          </AdminNotice>
        ) : null}
        {advice && lines ? (
          <div data-testid="dec-sheet-result" style={{ display: "flex", flexDirection: "column", gap: 8, padding: "12px 14px", borderRadius: 10, background: c.bg }}>
            {lines.heading ? <span style={{ fontSize: 13.5, fontWeight: 620 }}>{t(lines.heading.key, { engine: engineName })}</span> : null}
            {lines.verdict ? <span data-testid="dec-sheet-verdict">{t(lines.verdict)}</span> : null}
            {review && advice.candidate ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("dec.review.reviewer")}</span> : null}
            {advice.candidate ? (
              <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
                <span data-testid="dec-sheet-candidate" style={{ fontSize: 14, fontWeight: 620, userSelect: "text" }}>
                  {advice.candidate.label}
                </span>
                {advice.candidate.detail ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{advice.candidate.detail}</span> : null}
              </div>
            ) : null}
            {lines.candidateNote ? <AdminMuted>{t(lines.candidateNote)}</AdminMuted> : null}
            {lines.none ? <span data-testid="dec-sheet-none">{t(lines.none)}</span> : null}
            {lines.groupNote ? <AdminMuted>{t(lines.groupNote)}</AdminMuted> : null}
            <div style={{ display: "flex", gap: 8 }}>
              {advice.candidate ? (
                <AdminButton tone="primary" testId="dec-sheet-use" disabled={using} onPress={() => void use()}>
                  {copied ? t("dec.use.copied") : t(candidateActionKey(scene))}
                </AdminButton>
              ) : null}
              {review ? (
                <AdminButton testId="dec-sheet-back" onPress={props.onClose}>
                  {t("dec.use.backToChat")}
                </AdminButton>
              ) : null}
            </div>
          </div>
        ) : null}
      </div>
    </Modal>
  );
}
