// A runtime's timeout report said plainly: what happened, how long it
// waited, and for the kinds whose wording matters the original behind a
// toggle.
import { useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { waitDuration, type WaitNotice } from "./waitNotice";

export function WaitNoticeCard({ notice }: { notice: WaitNotice }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const d = notice.durationMs === null ? null : waitDuration(notice.durationMs);
  const time = d ? t(d.key, { n: d.n }) : "";
  return (
    <div data-testid="chat-wait-notice" data-kind={notice.kind} style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 13, color: c.text }}>
      <div style={{ display: "flex", alignItems: "center", gap: 7, fontWeight: 600 }}>
        <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke={c.running} strokeWidth="2" strokeLinecap="round" aria-hidden>
          <circle cx="12" cy="12" r="9" />
          <path d="M12 7v5l3 2" />
        </svg>
        {t(notice.titleKey)}
      </div>
      <div style={{ color: c.textSecondary, fontSize: 12.5, lineHeight: 1.5 }}>{t(notice.noteKey, { time })}</div>
      {notice.original ? (
        <>
          <button type="button" data-testid="chat-wait-notice-toggle" onClick={() => setOpen((v) => !v)} style={{ alignSelf: "flex-start", border: "none", background: "transparent", padding: 0, color: c.textMuted, font: "inherit", fontSize: 12, cursor: "pointer" }}>
            {t(open ? "chat.codexIdle.less" : "chat.codexIdle.more")}
          </button>
          {open ? <pre style={{ margin: 0, whiteSpace: "pre-wrap", wordBreak: "break-word", fontSize: 11.5, color: c.textSecondary }}>{notice.original}</pre> : null}
        </>
      ) : null}
    </div>
  );
}
