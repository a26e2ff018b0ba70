// The header button that opens the conversation's info panel in the rail.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { RailIcon } from "../toolRail/icons";

export function ChatInfoToggle({ open, onToggle }: { open: boolean; onToggle(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid="chat-info-toggle"
      aria-pressed={open}
      aria-label={t(open ? "chat.closeInfo" : "chat.info")}
      title={t("chat.infoHint")}
      onClick={onToggle}
      style={{ width: 30, height: 30, display: "grid", placeItems: "center", border: "none", borderRadius: 8, cursor: "pointer", background: open ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : "transparent", color: open ? c.accent : c.textSecondary }}
    >
      <RailIcon tool="info" />
    </button>
  );
}
