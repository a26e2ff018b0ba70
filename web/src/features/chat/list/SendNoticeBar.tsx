// The notice after a send that went somewhere else than typed: queued for an
// offline agent, or delivered to another node. It announces itself politely
// and goes away on its own.
import { useEffect } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { NOTICE_AUTO_DISMISS_MS, type SendNotice } from "../outbox/notice";
import { noticeColours } from "./palettes";
import "./texts";

export function SendNoticeBar({ notice, onDismiss }: { notice: SendNotice; onDismiss(): void }) {
  const { t } = useTranslation();
  const p = noticeColours(notice.kind, theme.themeMode());
  useEffect(() => {
    const timer = setTimeout(onDismiss, NOTICE_AUTO_DISMISS_MS);
    return () => clearTimeout(timer);
  }, [notice, onDismiss]);
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="chat-notice"
      data-kind={notice.kind}
      style={{
        margin: "0 16px 8px",
        padding: "8px 10px 8px 12px",
        display: "flex",
        alignItems: "flex-start",
        gap: 10,
        borderRadius: 10,
        border: `1px solid ${p.border}`,
        background: p.background,
        fontSize: 13,
        lineHeight: 1.45,
      }}
    >
      <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke={p.title} strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden style={{ flex: "none", marginTop: 1 }}>
        {notice.kind === "queued" ? (
          <>
            <circle cx="12" cy="12" r="9" />
            <path d="M12 7v5l3 2" />
          </>
        ) : (
          <path d="M4 12h13M13 6l6 6-6 6" />
        )}
      </svg>
      <div style={{ flex: 1, minWidth: 0 }}>
        <div style={{ fontWeight: 600, color: p.title }}>{notice.title}</div>
        <div style={{ color: p.body, overflowWrap: "anywhere" }}>{notice.body}</div>
      </div>
      <button
        type="button"
        aria-label={t("chat.notice.dismiss")}
        onClick={onDismiss}
        style={{ flex: "none", border: "none", background: "transparent", color: p.title, cursor: "pointer", padding: 2, lineHeight: 0, borderRadius: 4 }}
      >
        <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden>
          <path d="M6 6l12 12M18 6L6 18" />
        </svg>
      </button>
    </div>
  );
}
