// The agents' conversations beside the chat: newest activity first, unread
// counts or the dot of a hand mark, the row menu (right click or the row's
// button) and, folded at the end, the conversations the user hid.
import { useCallback, useEffect, useState, type MouseEvent } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { openChatWindow } from "#/platform/windows/chatWindow";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { AgentsSidebarEmpty } from "#/features/shell/WorkspaceSidebar";
import { markAgentReadLocally } from "#/features/unread/store";
import { clearManualUnread, hideConversation, markManualUnread, restoreConversation } from "../flags/conversationFlags";
import { updateConversationFlags } from "../flags/flagStore";
import { agentRowMenuItems, type RowMenuItemId } from "../flags/rowMenu";
import { formatTime } from "../model/timeHeaders";
import type { ListRow } from "./entries";
import { RowMenu } from "./RowMenu";
import { useConversationEntries } from "./useConversationEntries";
import { ConversationListExtras, useListTab, type ConversationListExtraProps } from "#/features/conversationTabs/ConversationListExtras";
import "../flags/texts";
import "./texts";

export interface ConversationListProps extends ConversationListExtraProps {
  cfg: HubConfig;
  activeAlias?: string;
  onOpen(alias: string): void;
  onOpenDetail(alias: string): void;
}

interface OpenMenu {
  row: ListRow;
  hidden: boolean;
  x: number;
  y: number;
}

function Avatar({ alias, online }: { alias: string; online: boolean }) {
  const c = theme.colors;
  const dark = theme.themeMode() === "dark";
  let hue = 0;
  for (const ch of alias) hue = (hue * 31 + ch.codePointAt(0)!) % 360;
  return (
    <div aria-hidden style={{ position: "relative", flex: "none", width: 36, height: 36 }}>
      <div
        style={{
          width: 36,
          height: 36,
          borderRadius: "50%",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          fontSize: 15,
          fontWeight: 600,
          background: `hsl(${hue} ${dark ? "35% 28%" : "60% 90%"})`,
          color: `hsl(${hue} ${dark ? "70% 80%" : "45% 32%"})`,
        }}
      >
        {(alias.trim()[0] ?? "?").toUpperCase()}
      </div>
      <span style={{ position: "absolute", right: -1, bottom: -1, width: 10, height: 10, borderRadius: "50%", border: `2px solid ${c.bg}`, background: online ? c.running : c.rest }} />
    </div>
  );
}

function Badge({ row }: { row: ListRow }) {
  const c = theme.colors;
  if (!row.badge) return null;
  if (row.badge.kind === "dot") {
    return <span data-testid="conversation-unread-dot" role="img" aria-label={row.badge.label} title={row.badge.label} style={{ width: 9, height: 9, borderRadius: "50%", background: c.failed }} />;
  }
  const n = row.badge.count;
  return (
    <span data-testid="conversation-unread-count" style={{ minWidth: 18, height: 18, padding: "0 5px", boxSizing: "border-box", borderRadius: 9, background: c.failed, color: "#ffffff", fontSize: 11, fontWeight: 600, display: "inline-flex", alignItems: "center", justifyContent: "center" }}>
      {n > 99 ? "99+" : n}
    </span>
  );
}

function Row({ row, active, muted, menuOpen, now, onOpen, onMenu }: { row: ListRow; active: boolean; muted: boolean; menuOpen: boolean; now: number; onOpen(): void; onMenu(x: number, y: number): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  const contextMenu = (e: MouseEvent) => {
    e.preventDefault();
    onMenu(e.clientX, e.clientY);
  };
  return (
    <div
      data-testid="conversation-row"
      data-alias={row.alias}
      data-unread={row.unread ? "1" : "0"}
      onContextMenu={contextMenu}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        position: "relative",
        display: "flex",
        alignItems: "center",
        borderRadius: 10,
        background: active ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : hover || menuOpen ? `color-mix(in srgb, ${c.text} 5%, transparent)` : "transparent",
        opacity: muted ? 0.7 : 1,
      }}
    >
      <button
        type="button"
        onClick={onOpen}
        aria-current={active ? "page" : undefined}
        style={{ flex: 1, minWidth: 0, display: "flex", alignItems: "center", gap: 10, padding: "9px 10px", border: "none", background: "transparent", textAlign: "left", cursor: "pointer", fontFamily: "inherit", color: c.text }}
      >
        <Avatar alias={row.alias} online={row.online} />
        <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 2 }}>
          <span style={{ display: "flex", alignItems: "baseline", gap: 6 }}>
            <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontSize: 14, fontWeight: row.unread ? 650 : 550 }}>{row.alias}</span>
            {row.latestAt > 0 ? (
              // The row's button takes the time's place while it shows.
              <span style={{ flex: "none", fontSize: 11.5, color: c.textMuted, visibility: hover || menuOpen ? "hidden" : "visible" }}>{formatTime(row.latestAt, now)}</span>
            ) : null}
          </span>
          <span style={{ display: "flex", alignItems: "center", gap: 6, minHeight: 18 }}>
            <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontSize: 12.5, color: row.unread ? c.textSecondary : c.textMuted }}>
              {row.preview || t("chat.list.noActivity")}
            </span>
            <Badge row={row} />
          </span>
        </span>
      </button>
      <button
        type="button"
        data-testid="conversation-row-more"
        aria-label={t("chat.list.rowMenu")}
        aria-haspopup="menu"
        onClick={(e) => {
          const r = e.currentTarget.getBoundingClientRect();
          onMenu(r.right, r.bottom);
        }}
        style={{
          position: "absolute",
          right: 6,
          top: 6,
          width: 24,
          height: 24,
          borderRadius: 6,
          border: "none",
          background: hover || menuOpen ? c.card : "transparent",
          color: c.textSecondary,
          cursor: "pointer",
          opacity: hover || menuOpen ? 1 : 0,
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
        }}
      >
        <svg width="14" height="14" viewBox="0 0 24 24" fill="currentColor" aria-hidden>
          <circle cx="5" cy="12" r="2" />
          <circle cx="12" cy="12" r="2" />
          <circle cx="19" cy="12" r="2" />
        </svg>
      </button>
    </div>
  );
}

export function ConversationList({ cfg, activeAlias, onOpen, onOpenDetail, ...extras }: ConversationListProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const { loaded, sections: allSections } = useConversationEntries(cfg);
  const tabs = useListTab(allSections.visible, activeAlias);
  const sections = { ...allSections, visible: tabs.visible };
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [showHidden, setShowHidden] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  const close = useCallback(() => setMenu(null), []);

  const pick = (id: RowMenuItemId) => {
    if (!menu) return;
    const { row } = menu;
    setMenu(null);
    switch (id) {
      case "read":
        if (row.unread) {
          markAgentReadLocally(row.alias);
          void updateConversationFlags((f) => clearManualUnread(f, row.alias));
        } else void updateConversationFlags((f) => markManualUnread(f, row.alias));
        return;
      case "hide":
        void updateConversationFlags((f) => (menu.hidden ? restoreConversation(f, row.alias) : hideConversation(f, row.alias, row.latestAt)));
        return;
      case "copyAlias":
        void navigator.clipboard?.writeText(row.alias).catch(() => {});
        return;
      case "openWindow":
        void openChatWindow(row.alias, cfg.profileId);
        return;
      case "detail":
        onOpenDetail(row.alias);
        return;
      default:
        return;
    }
  };

  const rowOf = (row: ListRow, hidden: boolean) => (
    <Row
      key={row.alias}
      row={row}
      active={row.alias === activeAlias}
      muted={hidden}
      menuOpen={menu?.row.alias === row.alias}
      now={now}
      onOpen={() => onOpen(row.alias)}
      onMenu={(x, y) => setMenu({ row, hidden, x, y })}
    />
  );

  // Until the Hub names an agent the sidebar reads as it does without one.
  const empty = allSections.visible.length === 0 && allSections.hidden.length === 0;
  return (
    <div data-testid="conversation-list" data-loaded={loaded ? "1" : "0"} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: UI_FONT_FAMILY }}>
      <h2 style={{ margin: 0, padding: "18px 18px 10px", fontSize: 15, fontWeight: 600, color: c.text }}>{t("shell.sidebar.agents")}</h2>
      <ConversationListExtras cfg={cfg} tabs={tabs} onOpen={onOpen} onOpenDetail={onOpenDetail} {...extras} position="top" />
      {empty ? <AgentsSidebarEmpty header={false} /> : null}
      <div style={{ flex: empty ? "none" : 1, minHeight: 0, overflowY: "auto", padding: "0 8px 12px", display: "flex", flexDirection: "column", gap: 2 }}>
        {sections.visible.map((row) => rowOf(row, false))}
        {sections.hidden.length > 0 ? (
          <>
            <button
              type="button"
              data-testid="conversation-hidden-toggle"
              aria-expanded={showHidden}
              onClick={() => setShowHidden((v) => !v)}
              style={{ display: "flex", alignItems: "center", gap: 6, margin: "10px 4px 4px", padding: "6px 8px", border: "none", borderTop: `1px solid ${c.border}`, background: "transparent", color: c.textSecondary, fontFamily: "inherit", fontSize: 12.5, cursor: "pointer", textAlign: "left" }}
            >
              <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round" strokeLinejoin="round" aria-hidden style={{ transform: showHidden ? "rotate(90deg)" : "none" }}>
                <path d="M9 5l7 7-7 7" />
              </svg>
              {t("chat.list.hiddenSection", { n: sections.hidden.length })}
            </button>
            {showHidden ? <div data-testid="conversation-hidden-section">{sections.hidden.map((row) => rowOf(row, true))}</div> : null}
          </>
        ) : null}
        <ConversationListExtras cfg={cfg} tabs={tabs} onOpen={onOpen} onOpenDetail={onOpenDetail} {...extras} position="bottom" />
      </div>
      {menu ? (
        <RowMenu
          items={agentRowMenuItems({ unread: menu.row.unread, canPin: false, pinned: false, canMute: false, muted: false, canOpenWindow: isDesktopShell(), hidden: menu.hidden })}
          x={menu.x}
          y={menu.y}
          onPick={pick}
          onClose={close}
        />
      ) : null}
    </div>
  );
}
