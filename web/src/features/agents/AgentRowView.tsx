// One agent row: avatar with its status dot, the alias with pin and mute
// marks, the local tag, machine chip, description, degraded mark, runtime
// quota and token-usage badges, and the unread badge. Press opens the chat; right click (pointer) or a long
// press (touch) opens the menu or the node page.
import { useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { RowBadge } from "#/features/chat/flags/conversationFlags";
import { nodeDegraded } from "#/features/nodePage/facts";
import { unreadBadgeColor } from "./listModel";
import { contextMenuPoint, LONG_PRESS_MS, longPressAct, movedTooFar, type PressStart } from "./longPress";
import { isOnline, isWorking, type AgentRow } from "./rows";
import type { RowQuotaBadge } from "./rowQuota";
import "./texts";

export interface AgentRowViewProps {
  row: AgentRow;
  selected: boolean;
  pinned: boolean;
  muted?: boolean;
  local: boolean;
  hidden: boolean;
  compact: boolean;
  canPin: boolean;
  description: string;
  machine: string;
  badge: RowBadge | null;
  quotas?: readonly RowQuotaBadge[];
  usage?: { text: string; tooltip: string } | null;
  // Set when the Codex quota badge opens the node's runtime sign-in.
  onQuota?(): void;
  menuOpen: boolean;
  onOpen(): void;
  onMenu(x: number, y: number): void;
  onDetail(): void;
}

function Avatar({ alias, status }: { alias: string; status: string }) {
  const c = theme.colors;
  const dark = theme.themeMode() === "dark";
  let hue = 0;
  for (const ch of alias) hue = (hue * 31 + ch.codePointAt(0)!) % 360;
  const dot = !isOnline(status) ? c.rest : isWorking(status) ? c.accent : status === "error" || status === "failed" ? c.failed : c.running;
  return (
    <div aria-hidden style={{ position: "relative", flex: "none", width: 36, height: 36 }}>
      <div
        style={{
          width: 36,
          height: 36,
          borderRadius: 11,
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          fontSize: 15,
          fontWeight: 600,
          background: `hsl(${hue} ${dark ? "32% 26%" : "62% 91%"})`,
          color: `hsl(${hue} ${dark ? "70% 80%" : "45% 32%"})`,
          opacity: isOnline(status) ? 1 : 0.65,
        }}
      >
        {(Array.from(alias.trim())[0] ?? "?").toUpperCase()}
      </div>
      <span data-testid="agent-row-status" data-status={status} style={{ position: "absolute", right: -2, bottom: -2, width: 10, height: 10, borderRadius: "50%", border: `2px solid ${c.bg}`, background: dot }} />
    </div>
  );
}

function Badge({ badge }: { badge: RowBadge | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  if (!badge) return null;
  if (badge.kind === "dot") return <span data-testid="agent-row-unread-dot" role="img" aria-label={t("agents.row.unreadMark")} style={{ flex: "none", width: 9, height: 9, borderRadius: "50%", background: unreadBadgeColor(c.failed) }} />;
  return (
    <span
      data-testid="agent-row-unread"
      style={{ flex: "none", minWidth: 18, height: 18, padding: "0 5px", boxSizing: "border-box", borderRadius: 9, background: unreadBadgeColor(c.failed), color: "#ffffff", fontSize: 11, fontWeight: 650, display: "inline-flex", alignItems: "center", justifyContent: "center" }}
    >
      {badge.count > 99 ? "99+" : badge.count}
    </span>
  );
}

function Tag({ children, tone, testId }: { children: string; tone: "accent" | "muted" | "warn"; testId?: string }) {
  const c = theme.colors;
  const colour = tone === "accent" ? c.accent : tone === "warn" ? c.blocked : c.textSecondary;
  return (
    <span
      data-testid={testId}
      style={{ flex: "none", padding: "0 5px", height: 16, lineHeight: "16px", borderRadius: 5, fontSize: 10.5, fontWeight: 600, color: colour, background: `color-mix(in srgb, ${colour} 13%, transparent)`, whiteSpace: "nowrap" }}
    >
      {children}
    </span>
  );
}

function QuotaBadge({ quota, onPress }: { quota: RowQuotaBadge; onPress?: () => void }) {
  const c = theme.colors;
  // Critical in the failure colour; a warning in the blocked colour when dark, the text colour otherwise.
  const colour = quota.tone === "critical" ? c.failed : quota.tone === "warning" ? (theme.themeMode() === "dark" ? c.blocked : c.text) : c.textSecondary;
  const style = { flex: "none", padding: "0 5px", height: 16, lineHeight: "16px", borderRadius: 5, fontSize: 10.5, fontWeight: 600, color: colour, background: `color-mix(in srgb, ${colour} 11%, transparent)`, whiteSpace: "nowrap", cursor: onPress ? "pointer" : undefined } as const;
  if (!onPress)
    return (
      <span data-testid={`agent-row-quota-${quota.kind}`} data-tone={quota.tone} title={quota.tooltip} style={style}>
        {quota.text}
      </span>
    );
  // Inside the row's own button: the press must not also open the chat.
  const press = (e: MouseEvent | KeyboardEvent) => {
    e.stopPropagation();
    e.preventDefault();
    onPress();
  };
  return (
    <span
      role="button"
      tabIndex={0}
      data-testid={`agent-row-quota-${quota.kind}`}
      data-tone={quota.tone}
      title={quota.tooltip}
      onClick={press}
      onPointerDown={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === " " || e.key === "Enter") press(e);
      }}
      style={style}
    >
      {quota.text}
    </span>
  );
}

export function AgentRowView(p: AgentRowViewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  const press = useRef<{ start: PressStart; timer: ReturnType<typeof setTimeout> | null; fired: boolean } | null>(null);
  const swallowClick = useRef(false);
  const degraded = nodeDegraded(p.row.raw);

  const clearPress = () => {
    if (press.current?.timer) clearTimeout(press.current.timer);
    press.current = null;
  };
  const onPointerDown = (e: PointerEvent) => {
    const touch = e.pointerType === "touch";
    clearPress();
    const start = { x: e.clientX, y: e.clientY, touch };
    const timer = touch
      ? setTimeout(() => {
          if (!press.current) return;
          press.current.fired = true;
          const act = longPressAct(true, p.compact, p.canPin);
          if (act === "none") return;
          swallowClick.current = true;
          if (act === "menu") p.onMenu(start.x, start.y);
          else p.onDetail();
        }, LONG_PRESS_MS)
      : null;
    press.current = { start, timer, fired: false };
  };
  const onPointerMove = (e: PointerEvent) => {
    if (press.current && movedTooFar(press.current.start, e.clientX, e.clientY)) clearPress();
  };
  const onContextMenu = (e: MouseEvent) => {
    // WebKitGTK would show its own menu.
    e.preventDefault();
    if (!p.canPin && p.compact) return p.onDetail();
    const at = contextMenuPoint(e);
    p.onMenu(at.x, at.y);
  };
  const onClick = () => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    p.onOpen();
  };
  const subtitle = p.description || (degraded.length === 0 ? [p.row.runtime, p.row.model].filter(Boolean).join(" · ") : "");
  return (
    <div
      data-testid={`agent-row-${p.row.alias}`}
      data-agent-row=""
      data-alias={p.row.alias}
      data-local={p.local ? "1" : "0"}
      role="option"
      aria-selected={p.selected}
      title={p.canPin ? t("agents.row.menuHintPointer") : undefined}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={clearPress}
      onPointerCancel={clearPress}
      onPointerLeave={clearPress}
      onContextMenu={onContextMenu}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        borderRadius: 10,
        background: p.selected ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : hover || p.menuOpen ? `color-mix(in srgb, ${c.text} 5%, transparent)` : "transparent",
        opacity: p.hidden ? 0.7 : 1,
      }}
    >
      <button
        type="button"
        onClick={onClick}
        aria-current={p.selected ? "page" : undefined}
        style={{ width: "100%", display: "flex", alignItems: "center", gap: 10, padding: "8px 10px", border: "none", background: "transparent", textAlign: "left", cursor: "pointer", fontFamily: "inherit", color: c.text }}
      >
        <Avatar alias={p.row.alias} status={p.row.status} />
        <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 3 }}>
          <span style={{ display: "flex", alignItems: "center", gap: 6, minWidth: 0 }}>
            <span style={{ flex: "0 1 auto", minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontSize: 14, fontWeight: p.badge ? 650 : 560 }}>
              {p.pinned ? "📌 " : ""}
              {p.row.alias}
              {p.muted ? " 🔕" : ""}
            </span>
            {p.local ? (
              <Tag tone="accent" testId="agent-row-local">
                {t("agents.localTag")}
              </Tag>
            ) : null}
            {p.machine ? <Tag tone="muted">{p.machine}</Tag> : null}
            <span style={{ flex: 1 }} />
            <Badge badge={p.badge} />
          </span>
          <span style={{ display: "flex", alignItems: "center", gap: 6, minHeight: 17 }}>
            {degraded.length > 0 ? (
              <span aria-label={t("agents.row.degradedSpoken", { labels: degraded.map((d) => d.label).join("、") })} style={{ display: "inline-flex" }}>
                <Tag tone="warn" testId="agent-row-degraded">
                  {t("agents.row.degraded", { label: degraded[0].label })}
                </Tag>
              </span>
            ) : null}
            {(p.quotas ?? []).map((q) => (
              <QuotaBadge key={q.kind} quota={q} onPress={q.kind === "codex" ? p.onQuota : undefined} />
            ))}
            {p.usage ? (
              <span data-testid="agent-row-usage" title={p.usage.tooltip} style={{ flex: "none", fontSize: 10.5, color: c.textMuted, whiteSpace: "nowrap", fontVariantNumeric: "tabular-nums" }}>
                {p.usage.text}
              </span>
            ) : null}
            <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontSize: 12.5, color: c.textMuted }}>{subtitle}</span>
          </span>
        </span>
      </button>
    </div>
  );
}
