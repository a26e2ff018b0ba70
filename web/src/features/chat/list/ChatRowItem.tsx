// One conversation row: an optional time header, the question on its side,
// the answer on the agent's, and the marks of a local send. Memoised by the
// list, so a poll that changes nothing repaints nothing.
import { memo, useState, type CSSProperties, type ReactNode } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { ReadAloudButton } from "#/features/voice/ReadAloudButton";
import type { ForwardMessage } from "../forward/runForward";
import type { ChatRow } from "../model/chatRow";
import type { HubConfig } from "#/hub/config";
import { RowAttachments } from "../attachments/RowAttachments";
import { shownQuestionText } from "../attachments/rowText";
import { MarkdownText } from "../markdown/MarkdownText";
import { runtimeWaitNotice } from "../progress/waitNotice";
import { WaitNoticeCard } from "../progress/WaitNoticeCard";
import { severityColour } from "./palettes";
import { FoldedText } from "../interactions/FoldedText";
import { isRecalledTask } from "../interactions/recall";
import { chatRowView, type RowView } from "./rowView";
import "./texts";

export interface ChatRowItemProps {
  row: ChatRow;
  itemKey: string;
  alias: string;
  userName: string;
  // The time header above the row, or null.
  header: string | null;
  bubbleCap: number;
  onResend(localId: string): void;
  // Absent where forwarding is not offered.
  onForward?(message: ForwardMessage): void;
  // The account the row's files load with; no attachments are shown without it.
  cfg?: HubConfig;
  // The message menu at the pointer, and taking a recalled message back.
  onMenu?(row: ChatRow, x: number, y: number): void;
  onReedit?(row: ChatRow): void;
  // The sender card of the avatar's author: the question's or the reply's.
  onAvatar?(row: ChatRow, part: "question" | "reply"): void;
  // Drawn under the row's bubbles.
  extra?(row: ChatRow): ReactNode;
  // Selection mode: a press on the row chooses it.
  selected?: boolean;
  onSelect?(row: ChatRow): void;
  // Brought into view at another part's request, and marked for a moment.
  focused?: boolean;
  // What the reply answers, shown on a chip under it.
  replyQuote?: string | null;
}

const BUBBLE_PADDING_X = 12;
const AVATAR = 28;
const SPIN = "@keyframes ravo-chat-spin { to { transform: rotate(360deg); } }";

function avatarHue(name: string): number {
  let h = 0;
  for (const ch of name) h = (h * 31 + ch.codePointAt(0)!) % 360;
  return h;
}

function AgentAvatar({ name, onOpen }: { name: string; onOpen?(): void }) {
  const dark = theme.themeMode() === "dark";
  const hue = avatarHue(name);
  const Tag = onOpen ? "button" : "div";
  return (
    <Tag
      {...(onOpen ? { type: "button" as const, "data-testid": "chat-avatar", "aria-label": name, onClick: onOpen } : { "aria-hidden": true })}
      style={{
        padding: 0,
        border: "none",
        font: "inherit",
        cursor: onOpen ? "pointer" : undefined,
        width: AVATAR,
        height: AVATAR,
        flex: "none",
        borderRadius: "50%",
        display: "flex",
        alignItems: "center",
        justifyContent: "center",
        fontSize: 13,
        fontWeight: 600,
        background: `hsl(${hue} ${dark ? "35% 28%" : "60% 90%"})`,
        color: `hsl(${hue} ${dark ? "70% 80%" : "45% 32%"})`,
      }}
    >
      {(name.trim()[0] ?? "?").toUpperCase()}
    </Tag>
  );
}

function TimeHeader({ text }: { text: string }) {
  const c = theme.colors;
  return (
    <div data-testid="chat-time-header" style={{ alignSelf: "center", margin: "6px 0 2px", fontSize: 11.5, color: c.textMuted, letterSpacing: 0.2 }}>
      {text}
    </div>
  );
}

function bubbleStyle(own: boolean, cap: number, extra?: CSSProperties): CSSProperties {
  const c = theme.colors;
  return {
    maxWidth: cap,
    minWidth: 0,
    boxSizing: "border-box",
    padding: `8px ${BUBBLE_PADDING_X}px`,
    borderRadius: own ? "14px 14px 4px 14px" : "4px 14px 14px 14px",
    // The Markdown renderer sets its own size, line height and wrapping
    // (list markers must not break).
    background: own ? c.accent : c.card,
    // The dark palettes' accents are light: their own bubbles take dark text.
    color: own ? (theme.themeMode() === "dark" ? c.bg : "#ffffff") : c.text,
    border: own ? "1px solid transparent" : `1px solid ${c.border}`,
    ...extra,
  };
}

// A left-hand line: the agent's avatar, an optional author line, the bubble.
function LeftSide({ name, author, children, onAvatar }: { name: string; author?: ReactNode; children: ReactNode; onAvatar?(): void }) {
  return (
    <div style={{ display: "flex", gap: 8, alignItems: "flex-start", alignSelf: "flex-start", maxWidth: "100%" }}>
      <AgentAvatar name={name} onOpen={onAvatar} />
      <div style={{ display: "flex", flexDirection: "column", gap: 3, minWidth: 0 }}>
        {author}
        {children}
      </div>
    </div>
  );
}

function AuthorLine({ children }: { children: ReactNode }) {
  const c = theme.colors;
  return <div style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12, color: c.textSecondary, minWidth: 0 }}>{children}</div>;
}

function SeverityChip({ view }: { view: RowView }) {
  const { t } = useTranslation();
  if (!view.severity) return null;
  const colour = severityColour(view.severity, theme.themeMode());
  return (
    <span
      data-testid="chat-severity"
      data-severity={view.severity}
      style={{ display: "inline-flex", alignItems: "center", gap: 4, padding: "0 7px", height: 18, borderRadius: 9, fontSize: 11, fontWeight: 600, color: colour, background: `color-mix(in srgb, ${colour} 14%, transparent)` }}
    >
      <span style={{ width: 6, height: 6, borderRadius: 3, background: colour }} />
      {t("chat.severity." + view.severity)}
    </span>
  );
}

function OwnMarks({ view, localId, onResend }: { view: RowView; localId: string; onResend(id: string): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const line: CSSProperties = { alignSelf: "flex-end", display: "flex", alignItems: "center", gap: 8, fontSize: 12, maxWidth: "85%", flexWrap: "wrap", justifyContent: "flex-end" };
  return (
    <>
      {view.state === "pending" ? (
        <div data-testid="chat-row-pending" style={{ ...line, color: c.textMuted }}>
          <style>{SPIN}</style>
          <span style={{ width: 10, height: 10, borderRadius: "50%", border: `1.5px solid ${c.textMuted}`, borderTopColor: "transparent", animation: "ravo-chat-spin 0.9s linear infinite" }} />
          {t(view.retrying ? "chat.sendingRetry" : "chat.sending")}
        </div>
      ) : null}
      {view.state === "failed" ? (
        <div data-testid="chat-row-failed" style={{ ...line, color: c.failed }}>
          <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden>
            <circle cx="12" cy="12" r="9" />
            <path d="M12 7.5v5.5M12 16.5v.01" />
          </svg>
          {view.canResend ? (
            <button
              type="button"
              data-testid="chat-resend"
              onClick={() => onResend(localId)}
              style={{ border: "none", background: "transparent", color: c.failed, cursor: "pointer", padding: 0, font: "inherit", fontWeight: 600, textDecoration: "underline", textUnderlineOffset: 2 }}
            >
              {t("chat.notDelivered")}
            </button>
          ) : (
            <span style={{ fontWeight: 600 }}>{t("chat.notDeliveredNoRetry")}</span>
          )}
          {view.failReason !== "none" ? (
            <span data-testid="chat-fail-reason" data-reason={view.failReason} style={{ color: c.textSecondary }}>
              {t("chat.failReason." + view.failReason)}
            </span>
          ) : null}
        </div>
      ) : null}
      {view.restoredTextOnly ? <div style={{ ...line, color: c.textMuted }}>{t("chat.restoredTextOnly")}</div> : null}
    </>
  );
}

function ReplyQuoteChip({ text, cap }: { text: string; cap: number }) {
  const c = theme.colors;
  return (
    <div
      data-testid="chat-reply-quote"
      style={{ alignSelf: "flex-start", maxWidth: cap, boxSizing: "border-box", padding: "3px 8px", borderRadius: 6, borderLeft: `2px solid ${c.border}`, background: `color-mix(in srgb, ${c.text} 5%, transparent)`, color: c.textSecondary, fontSize: 12, lineHeight: "17px", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}
    >
      {text}
    </div>
  );
}

function ChatRowItemImpl({ row, itemKey, alias, userName, header, bubbleCap, onResend, onForward, cfg, onMenu, onReedit, onAvatar, extra, selected, onSelect, focused, replyQuote }: ChatRowItemProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const rowView = chatRowView(row, alias, userName);
  const view = cfg ? { ...rowView, question: shownQuestionText(row, rowView.question, cfg.serverUrl) } : rowView;
  const files = (side: "sent" | "reply", align: "start" | "end") =>
    cfg ? <RowAttachments cfg={cfg} row={row} side={side} align={align} title={alias} onRetry={row._localId ? () => onResend(row._localId as string) : undefined} /> : null;
  // The row's actions stay out of the reading until the pointer or the focus is on the row.
  const [actionsShown, setActionsShown] = useState(false);
  const inner = bubbleCap - 2 * BUBBLE_PADDING_X - 2;
  const leftCap = Math.max(1, bubbleCap - AVATAR - 8);
  // A runtime's timeout report reads as a notice, not as its raw text.
  const waited = runtimeWaitNotice(row, alias);
  const avatarOf = (part: "question" | "reply") => (onAvatar ? () => onAvatar(row, part) : undefined);
  const answerOf = (name: string, author?: ReactNode, accent?: string) => (
    <LeftSide name={name} author={author} onAvatar={avatarOf(view.kind === "proactive" ? "question" : "reply")}>
      <div data-testid="chat-answer" style={bubbleStyle(false, leftCap, accent ? { borderLeft: `3px solid ${accent}` } : undefined)}>
        {waited ? <WaitNoticeCard notice={waited} /> : <FoldedText text={view.answer ?? ""}>{(shown) => <MarkdownText contentWidth={leftCap - 2 * BUBBLE_PADDING_X - 4}>{shown}</MarkdownText>}</FoldedText>}
      </div>
      {replyQuote ? <ReplyQuoteChip text={replyQuote} cap={leftCap} /> : null}
      {files("reply", "start")}
    </LeftSide>
  );
  let body: ReactNode;
  if (view.kind === "proactive") {
    const colour = view.severity ? severityColour(view.severity, theme.themeMode()) : undefined;
    body = answerOf(
      alias,
      <AuthorLine>
        <span>
          <span style={{ fontWeight: 600, color: c.text }}>{alias}</span>
          {t("chat.proactive")}
        </span>
        <SeverityChip view={view} />
      </AuthorLine>,
      colour,
    );
  } else if (view.kind === "outgoing" || view.kind === "foreign") {
    body = (
      <>
        <LeftSide name={view.kind === "outgoing" ? alias : (view.author ?? "?")} author={<AuthorLine>{view.author}</AuthorLine>} onAvatar={avatarOf("question")}>
          <div data-testid="chat-question" style={bubbleStyle(false, leftCap, { background: `color-mix(in srgb, ${c.text} 4%, ${c.card})` })}>
            <MarkdownText contentWidth={leftCap - 2 * BUBBLE_PADDING_X - 4}>{view.question}</MarkdownText>
          </div>
          {files("sent", "start")}
        </LeftSide>
        {view.answer ? answerOf(view.kind === "outgoing" ? (row.to_name ?? alias) : alias) : null}
      </>
    );
  } else if (view.kind === "own" && isRecalledTask(row)) {
    body = <RecalledNotice onReedit={onReedit ? () => onReedit(row) : undefined} />;
  } else {
    body = (
      <>
        {view.question ? (
          <div
            data-testid="chat-question"
            style={bubbleStyle(true, bubbleCap, { alignSelf: "flex-end", opacity: view.state === "pending" ? 0.78 : 1, ...(view.state === "failed" ? { boxShadow: `0 0 0 1.5px ${c.failed}` } : null) })}
          >
            <FoldedText text={view.question}>
              {(shown) => (
                <MarkdownText tone="own" contentWidth={inner}>
                  {shown}
                </MarkdownText>
              )}
            </FoldedText>
          </div>
        ) : null}
        {files("sent", "end")}
        {row._localId ? <OwnMarks view={view} localId={row._localId} onResend={onResend} /> : null}
        {view.answer ? answerOf(alias) : null}
      </>
    );
  }
  return (
    <div
      data-testid="chat-row"
      data-key={itemKey}
      data-kind={view.kind}
      data-state={view.state}
      data-local-id={row._localId ?? ""}
      data-task-id={row.task_id ?? ""}
      onMouseEnter={onForward ? () => setActionsShown(true) : undefined}
      onMouseLeave={onForward ? () => setActionsShown(false) : undefined}
      onFocus={onForward ? () => setActionsShown(true) : undefined}
      onBlur={onForward ? () => setActionsShown(false) : undefined}
      onContextMenu={
        onMenu
          ? (e) => {
              e.preventDefault();
              onMenu(row, e.clientX, e.clientY);
            }
          : undefined
      }
      data-selected={onSelect ? (selected ? "1" : "0") : undefined}
      onClickCapture={
        onSelect
          ? (e) => {
              e.preventDefault();
              e.stopPropagation();
              onSelect(row);
            }
          : undefined
      }
      data-focused={focused ? "1" : undefined}
      style={{ display: "flex", flexDirection: "column", gap: 6, ...(focused ? { borderRadius: 10, boxShadow: `0 0 0 2px color-mix(in srgb, ${c.accent} 45%, transparent)`, transition: "box-shadow 200ms" } : null), ...(onSelect ? { cursor: "pointer", position: "relative", paddingLeft: 30, borderRadius: 10, background: selected ? `color-mix(in srgb, ${c.accent} 7%, transparent)` : undefined } : null) }}
    >
      {header ? <TimeHeader text={header} /> : null}
      {onSelect ? <SelectMark on={Boolean(selected)} /> : null}
      {body}
      {extra?.(row)}
      {onForward && (view.answer || (view.question && !row._localId)) ? (
        <div style={{ alignSelf: view.answer || view.kind !== "own" ? "flex-start" : "flex-end", marginLeft: view.answer || view.kind !== "own" ? AVATAR + 8 : 0, display: "flex", alignItems: "center", gap: 12 }}>
          <button
            type="button"
            data-testid="chat-forward"
            onClick={() => onForward({ text: view.answer || (view.question as string), isReply: Boolean(view.answer) })}
            style={{ border: "none", background: "transparent", color: c.textMuted, font: "inherit", fontSize: 12, cursor: "pointer", padding: 0, opacity: actionsShown ? 1 : 0, transition: "opacity 120ms" }}
          >
            {t("chat.menu.forward")}
          </button>
          {view.answer ? <ReadAloudButton text={view.answer} visible={actionsShown} /> : null}
        </div>
      ) : null}
    </div>
  );
}

function SelectMark({ on }: { on: boolean }) {
  const c = theme.colors;
  return (
    <span
      aria-hidden
      data-testid="chat-row-select"
      style={{ position: "absolute", left: 4, top: "50%", marginTop: -9, width: 18, height: 18, borderRadius: 9, boxSizing: "border-box", border: on ? "none" : `1.5px solid ${c.textMuted}`, background: on ? c.accent : "transparent", display: "grid", placeItems: "center" }}
    >
      {on ? (
        <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke={theme.themeMode() === "dark" ? c.bg : "#ffffff"} strokeWidth="3" strokeLinecap="round" strokeLinejoin="round">
          <path d="M5 12l5 5 9-10" />
        </svg>
      ) : null}
    </span>
  );
}

function RecalledNotice({ onReedit }: { onReedit?(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div data-testid="chat-recalled" style={{ alignSelf: "center", display: "flex", gap: 8, alignItems: "center", fontSize: 12, color: c.textMuted }}>
      {t("chat.recalled")}
      {onReedit ? (
        <button type="button" data-testid="chat-reedit" onClick={onReedit} style={{ border: "none", background: "transparent", color: c.accent, fontSize: 12, cursor: "pointer", padding: 0, font: "inherit" }}>
          {t("chat.recalled.reedit")}
        </button>
      ) : null}
    </div>
  );
}

export const ChatRowItem = memo(ChatRowItemImpl);
