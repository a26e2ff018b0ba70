// What an empty conversation shows instead of its rows: whom the user talks
// to, a hint chosen by access and the agent's state, two examples that fill
// the composer, and the read-only check sent at once.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { starterActions, starterHint, starterTaskForLanguage } from "./starter";
import "./texts";

export interface StarterViewProps {
  alias: string;
  status: string;
  readOnly: boolean;
  composerEmpty: boolean;
  onExample(text: string): void;
  onCheck(text: string): void;
}

export function StarterView({ alias, status, readOnly, composerEmpty, onExample, onCheck }: StarterViewProps) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const typing = !composerEmpty;
  const hint = starterHint({ readOnly, status, typing });
  const actions = starterActions({ readOnly, status, typing, composerEmpty });
  const tasks = starterTaskForLanguage(language);
  const chip = (testId: string, label: string, onPress: () => void) => (
    <button
      type="button"
      data-testid={testId}
      onClick={onPress}
      style={{ padding: "8px 14px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, font: "inherit", fontSize: 13, cursor: "pointer" }}
    >
      {label}
    </button>
  );
  return (
    <div data-testid="chat-starter" data-hint={hint} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 12, padding: 24, textAlign: "center", fontFamily: UI_FONT_FAMILY }}>
      <div style={{ fontSize: 18, fontWeight: 650, color: c.text }}>{t("chat.starter.title", { alias: alias || "Agent" })}</div>
      <div data-testid="chat-starter-hint" style={{ maxWidth: 420, fontSize: 13, lineHeight: 1.6, color: c.textSecondary }}>
        {t(`chat.starter.hint.${hint}`)}
      </div>
      {actions.examples ? (
        <div style={{ display: "flex", gap: 8, flexWrap: "wrap", justifyContent: "center" }}>
          {chip("chat-starter-plan", t("chat.starter.plan"), () => onExample(tasks.plan))}
          {chip("chat-starter-post", t("chat.starter.post"), () => onExample(tasks.post))}
        </div>
      ) : null}
      {actions.readOnlyCheck ? (
        <button
          type="button"
          data-testid="chat-starter-check"
          onClick={() => onCheck(tasks.check)}
          style={{ padding: "8px 18px", borderRadius: 10, border: "none", background: c.accent, color: theme.themeMode() === "dark" ? c.bg : "#ffffff", font: "inherit", fontSize: 13, fontWeight: 500, cursor: "pointer" }}
        >
          {t("chat.starter.check")}
        </button>
      ) : null}
    </div>
  );
}
