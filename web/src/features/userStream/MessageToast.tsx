import type { CSSProperties } from "react";
import { createPortal } from "react-dom";
import type { DesktopMessageNotice } from "#/hub/streams/desktopMessage";
import { registerTranslations, useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

registerTranslations({
  "messageToast.openTask": ["查看任务", "Open task"],
  "messageToast.dismiss": ["关闭", "Dismiss"],
});

export interface MessageToastProps {
  notice: DesktopMessageNotice;
  // Offered only for a notice about a task.
  onOpenTask?: () => void;
  onDismiss: () => void;
}

const toastStyle: CSSProperties = {
  position: "fixed",
  top: 48,
  left: 12,
  right: 12,
  zIndex: 60,
  display: "flex",
  alignItems: "flex-start",
  gap: 12,
  padding: "10px 14px",
  borderRadius: 10,
  // Drawn on the document's body, outside any screen's type settings.
  fontFamily: UI_FONT_FAMILY,
  fontSize: 14,
  lineHeight: 1.5,
};

function accentOf(severity: DesktopMessageNotice["severity"]): string {
  const c = theme.colors;
  if (severity === "error") return c.failed;
  if (severity === "warning") return c.blocked;
  if (severity === "success") return c.running;
  return c.accent;
}

const buttonStyle = (color: string): CSSProperties => ({
  background: "transparent",
  border: "none",
  color,
  cursor: "pointer",
  padding: "2px 4px",
  font: "inherit",
  whiteSpace: "nowrap",
});

// Hub text is shown as plain text only: never parsed as markup.
export function MessageToast({ notice, onOpenTask, onDismiss }: MessageToastProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const style: CSSProperties = {
    ...toastStyle,
    background: c.card,
    color: c.text,
    border: `1px solid ${c.border}`,
    borderLeft: `4px solid ${accentOf(notice.severity)}`,
    // On a dark page a light shadow vanishes: the toast would sink into the rows.
    boxShadow: theme.themeMode() === "dark" ? "0 8px 28px rgba(0, 0, 0, 0.6)" : "0 6px 24px rgba(0, 0, 0, 0.18)",
  };
  return createPortal(
    <div role="status" aria-live="polite" data-testid="message-toast" data-severity={notice.severity} style={style}>
      <div style={{ flex: 1, minWidth: 0 }}>
        {notice.title !== null && <div style={{ fontWeight: 600, marginBottom: 2, overflowWrap: "anywhere" }}>{notice.title}</div>}
        <div style={{ whiteSpace: "pre-wrap", overflowWrap: "anywhere", maxHeight: 120, overflow: "hidden" }}>{notice.message}</div>
        {notice.from !== null && <div style={{ color: c.textSecondary, fontSize: 12, marginTop: 4 }}>{notice.from}</div>}
      </div>
      {onOpenTask && (
        <button type="button" style={buttonStyle(c.accent)} onClick={onOpenTask}>
          {t("messageToast.openTask")}
        </button>
      )}
      <button type="button" style={buttonStyle(c.textSecondary)} onClick={onDismiss}>
        {t("messageToast.dismiss")}
      </button>
    </div>,
    document.body,
  );
}
