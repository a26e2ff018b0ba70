// The only-me switch in the conversation's header.
import { useEffect, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { hydrateOnlyMe, persistOnlyMe, readOnlyMeSync } from "./store";

export function useOnlyMe(scope: string): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(() => readOnlyMeSync(scope));
  useEffect(() => hydrateOnlyMe(scope, setOn), [scope]);
  return [on, (next: boolean) => persistOnlyMe(scope, next)];
}

export function OnlyMeToggle({ on, onChange }: { on: boolean; onChange(on: boolean): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid="chat-only-me"
      aria-pressed={on}
      aria-label={t(on ? "chat.onlyMe.a11yOn" : "chat.onlyMe.a11yOff")}
      title={t(on ? "chat.onlyMe.hintOn" : "chat.onlyMe.hintOff")}
      onClick={() => onChange(!on)}
      style={{ padding: "3px 10px", borderRadius: 14, border: `1px solid ${on ? c.accent : c.border}`, background: on ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent", color: on ? c.accent : c.textSecondary, font: "inherit", fontSize: 12, fontWeight: 500, cursor: "pointer" }}
    >
      {t("chat.onlyMe.label")}
    </button>
  );
}

export function OnlyMeEmpty({ count, onShowAll }: { count: number; onShowAll(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div data-testid="chat-only-me-empty" style={{ margin: "auto", maxWidth: 360, textAlign: "center", display: "flex", flexDirection: "column", gap: 8, alignItems: "center", color: c.textSecondary, fontSize: 13 }}>
      <div style={{ fontWeight: 600, color: c.text, fontSize: 14 }}>{t("chat.onlyMe.emptyTitle")}</div>
      <div>{t("chat.onlyMe.emptyBody", { count })}</div>
      <button type="button" onClick={onShowAll} style={{ marginTop: 4, padding: "5px 14px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, font: "inherit", fontSize: 13, cursor: "pointer" }}>
        {t("chat.onlyMe.showAll")}
      </button>
    </div>
  );
}
