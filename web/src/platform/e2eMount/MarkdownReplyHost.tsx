// A conversation pane with one question and a Markdown reply, until the
// chat screen draws its own rows: the bubble geometry and colours the chat
// uses, so the renderer is seen as the user will see it.
import { useEffect, useState } from "react";
import { MarkdownText } from "#/features/chat/markdown/MarkdownText";
import { desktopBubbleCap } from "#/features/chat/markdown/geometry";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

export interface MarkdownReplyHostProps {
  alias: string;
  question: string;
  reply: string;
}

const BUBBLE_PADDING_X = 16;

export function MarkdownReplyHost({ alias, question, reply }: MarkdownReplyHostProps) {
  const [pane, setPane] = useState(() => window.innerWidth);
  useEffect(() => {
    const resize = () => setPane(window.innerWidth);
    window.addEventListener("resize", resize);
    return () => window.removeEventListener("resize", resize);
  }, []);
  const c = theme.colors;
  const listPadding = 24;
  const cap = desktopBubbleCap(pane - 2 * listPadding);
  const bubble = { maxWidth: cap, boxSizing: "border-box", padding: `10px ${BUBBLE_PADDING_X}px`, borderRadius: 14 } as const;
  return (
    <div style={{ flex: "1 1 auto", display: "flex", flexDirection: "column", minHeight: 0, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY }}>
      <header style={{ flex: "0 0 auto", padding: "14px 24px", borderBottom: `1px solid ${c.border}`, fontSize: 15, fontWeight: 600 }}>{alias}</header>
      <div data-testid="markdown-conversation" style={{ flex: "1 1 auto", overflowY: "auto", padding: `16px ${listPadding}px 24px`, display: "flex", flexDirection: "column", gap: 14 }}>
        {/* The dark palettes' accents are light: their own bubbles take dark text. */}
        <div style={{ alignSelf: "flex-end", ...bubble, background: c.accent, color: theme.themeMode() === "dark" ? c.bg : "#ffffff" }}>
          <MarkdownText tone="own" contentWidth={cap - 2 * BUBBLE_PADDING_X}>
            {question}
          </MarkdownText>
        </div>
        <div data-testid="markdown-reply" style={{ alignSelf: "flex-start", ...bubble, width: cap, background: c.card, border: `1px solid ${c.border}` }}>
          <MarkdownText contentWidth={cap - 2 * BUBBLE_PADDING_X - 2}>{reply}</MarkdownText>
        </div>
      </div>
    </div>
  );
}
