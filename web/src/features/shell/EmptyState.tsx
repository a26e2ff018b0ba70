// What the content shows for a screen that has nothing of its own yet.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Icon } from "./icons";
import "./texts";
import { centredColumn } from "#/ui/centredColumn";

export function EmptyState() {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div
      data-testid="chat-empty"
      style={{
        ...centredColumn,
        gap: 10,
        padding: 32,
        textAlign: "center",
        fontFamily: UI_FONT_FAMILY,
      }}
    >
      <span style={{ color: c.textMuted, marginBottom: 6 }}>
        <Icon name="messages" size={52} />
      </span>
      <div style={{ color: c.text, fontSize: 16, fontWeight: 600 }}>{t("chat.empty")}</div>
      <div style={{ color: c.textSecondary, fontSize: 13, maxWidth: 360, lineHeight: 1.6 }}>{t("chat.emptyHint")}</div>
    </div>
  );
}
