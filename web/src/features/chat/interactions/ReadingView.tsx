// One message enlarged for reading, with its read-aloud control; closed by
// its button, a click beside it or Escape.
import { useEffect, useRef } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { ReadAloudButton } from "#/features/voice/ReadAloudButton";
import { MarkdownText } from "../markdown/MarkdownText";
import "./texts";

const WIDTH = 720;

export function ReadingView({ text, author, onClose }: { text: string; author: string; onClose(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const close = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    close.current?.focus();
    const key = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.stopPropagation();
      onClose();
    };
    document.addEventListener("keydown", key, true);
    return () => document.removeEventListener("keydown", key, true);
  }, [onClose]);
  return (
    <div data-testid="chat-reading-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()} style={{ position: "fixed", inset: 0, zIndex: 45, background: "rgba(0,0,0,0.32)", display: "grid", placeItems: "center", padding: 24, fontFamily: UI_FONT_FAMILY }}>
      <div role="dialog" aria-modal="true" aria-label={t("chat.menu.expand")} data-testid="chat-reading-view" style={{ width: `min(${WIDTH}px, 100%)`, maxHeight: "100%", boxSizing: "border-box", display: "flex", flexDirection: "column", borderRadius: 14, background: c.card, color: c.text, border: `1px solid ${c.border}`, boxShadow: "0 18px 48px rgba(0,0,0,0.24)" }}>
        <div style={{ display: "flex", alignItems: "center", gap: 12, padding: "14px 18px", borderBottom: `1px solid ${c.border}` }}>
          <span style={{ fontSize: 14, fontWeight: 600, flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{author}</span>
          <ReadAloudButton text={text} />
          <button ref={close} type="button" data-testid="chat-reading-close" onClick={onClose} style={{ border: `1px solid ${c.border}`, borderRadius: 8, background: c.card, color: c.text, font: "inherit", fontSize: 12, padding: "4px 12px", cursor: "pointer" }}>
            {t("chat.reading.close")}
          </button>
        </div>
        <div data-testid="chat-reading-body" style={{ overflowY: "auto", padding: "18px 24px 24px", fontSize: 16, lineHeight: 1.75 }}>
          <MarkdownText contentWidth={WIDTH - 48}>{text}</MarkdownText>
        </div>
      </div>
    </div>
  );
}
