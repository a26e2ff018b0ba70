// The account's password page: current, new and confirmed password, the
// strength hint under the new one, and the result of the change.
import { useId, type FormEvent } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Button, cardStyle, Note, Notice, PageTitle, pageStyle } from "./accountStyle";
import { strengthHint, type ChangePasswordForm } from "./passwordRules";
import { useChangePassword } from "./useChangePassword";
import "./texts";

export interface ChangePasswordPageProps {
  cfg: HubConfig;
  // The saved account with its new token, for the window to take over.
  onAccountChanged?: (cfg: HubConfig) => void | Promise<void>;
  // Inside a frame that draws the title (the settings window).
  embedded?: boolean;
}

function Field({
  label,
  value,
  onChange,
  autoComplete,
  testId,
  hint,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  autoComplete: "current-password" | "new-password";
  testId: string;
  hint?: { text: string; tone: "muted" | "warning" | "ok" };
}) {
  const id = useId();
  const c = theme.colors;
  const hintColour = hint?.tone === "warning" ? c.blocked : hint?.tone === "ok" ? c.running : c.textSecondary;
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <label htmlFor={id} style={{ fontSize: 13, fontWeight: 600, color: c.textSecondary }}>
        {label}
      </label>
      <input
        id={id}
        type="password"
        data-testid={testId}
        autoComplete={autoComplete}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        style={{
          boxSizing: "border-box",
          width: "100%",
          padding: "8px 11px",
          borderRadius: 8,
          border: `1px solid ${c.border}`,
          background: c.bg,
          color: c.text,
          fontFamily: UI_FONT_FAMILY,
          fontSize: 14,
          outline: "none",
        }}
      />
      {hint ? (
        <span data-testid={`${testId}-hint`} style={{ fontSize: 12, lineHeight: 1.5, color: hintColour }}>
          {hint.text}
        </span>
      ) : null}
    </div>
  );
}

export function ChangePasswordPage({ cfg, onAccountChanged, embedded = false }: ChangePasswordPageProps) {
  const { t } = useTranslation();
  const { form, setField, submit, busy, result } = useChangePassword(cfg, onAccountChanged);
  const hint = strengthHint(form.next);
  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    void submit();
  };
  const field = (name: keyof ChangePasswordForm) => (value: string) => setField(name, value);
  return (
    <form data-testid="change-password-page" onSubmit={onSubmit} style={pageStyle(embedded)} noValidate>
      {embedded ? null : <PageTitle>{t("password.title")}</PageTitle>}
      <div style={cardStyle()}>
        <Field label={t("password.current")} value={form.current} onChange={field("current")} autoComplete="current-password" testId="password-current" />
        <Field
          label={t("password.next")}
          value={form.next}
          onChange={field("next")}
          autoComplete="new-password"
          testId="password-next"
          hint={{ text: t(hint.key, hint.params), tone: hint.tone }}
        />
        <Field label={t("password.confirm")} value={form.confirm} onChange={field("confirm")} autoComplete="new-password" testId="password-confirm" />
        {result ? (
          <Notice tone={result.ok ? "ok" : "error"} testId="password-result">
            {result.text}
          </Notice>
        ) : null}
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <Button primary type="submit" disabled={busy} testId="password-submit">
            {busy ? t("password.busy") : t("password.submit")}
          </Button>
        </div>
      </div>
      <Note>{t("password.note")}</Note>
    </form>
  );
}
