// The workspace frame of a signed-in window until the desktop shell with its
// full navigation lands: a slim rail with the agents entry and the Hub event
// feed, the chosen content beside it, and the user-event host.
import { useEffect, useState, type ReactNode } from "react";
import { EventFeedScreen } from "#/features/logs/EventFeedScreen";
import { UserStreamRouter } from "#/features/userStream/UserStreamRouter";
import { fetchAuthMe } from "#/hub/account/authMe";
import { fetchTasks } from "#/hub/tasks";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { HubConfig } from "#/platform/hubConfig";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { AgentsIcon, ChatBubblesIcon, FeedIcon } from "./icons";
import type { ScreenState } from "./session";
import "./texts";

export interface InterimShellProps {
  cfg: HubConfig;
  screen: ScreenState;
  setScreen(screen: ScreenState): void;
}

function useUserId(cfg: HubConfig): string | undefined {
  const [me, setMe] = useState<{ key: string; userId?: string }>({ key: "" });
  const key = `${cfg.serverUrl}\u0000${cfg.token}`;
  useEffect(() => {
    let alive = true;
    fetchAuthMe(cfg).then(
      (answer) => alive && setMe({ key, userId: (answer as { user_id?: string }).user_id ?? answer.user?.user_id }),
      () => {},
    );
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the account's identity is its server and token
  }, [key]);
  return me.key === key ? me.userId : undefined;
}

function RailButton(props: { testId: string; label: string; active: boolean; onClick(): void; icon: (color: string) => ReactNode }) {
  const c = theme.colors;
  const color = props.active ? c.accent : c.textSecondary;
  return (
    <button
      type="button"
      data-testid={props.testId}
      aria-label={props.label}
      aria-current={props.active ? "page" : undefined}
      title={props.label}
      onClick={props.onClick}
      style={{
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        gap: 4,
        width: 56,
        padding: "8px 0 6px",
        border: "none",
        borderRadius: 12,
        cursor: "pointer",
        background: props.active ? `${c.accent}1f` : "transparent",
        color,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 11,
        fontWeight: props.active ? 600 : 500,
      }}
    >
      {props.icon(color)}
      <span>{props.label}</span>
    </button>
  );
}

function EmptyChat() {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div
      data-testid="chat-empty"
      style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 12, padding: 32, textAlign: "center" }}
    >
      <ChatBubblesIcon size={52} color={c.textMuted} />
      <div style={{ fontSize: 17, fontWeight: 600, color: c.text }}>{t("chat.empty")}</div>
      <div style={{ fontSize: 13, lineHeight: 1.6, color: c.textSecondary, maxWidth: 360 }}>{t("chat.emptyHint")}</div>
    </div>
  );
}

export function InterimShell({ cfg, screen, setScreen }: InterimShellProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const userId = useUserId(cfg);
  const onLogs = screen.name === "logs";
  return (
    <div data-testid="interim-shell" style={{ flex: 1, display: "flex", minWidth: 0, minHeight: 0, fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <nav
        aria-label={t("app.rail.label")}
        style={{
          width: 72,
          flexShrink: 0,
          display: "flex",
          flexDirection: "column",
          alignItems: "center",
          gap: 6,
          paddingTop: 16,
          borderRight: `1px solid ${c.border}`,
          background: `${c.card}b3`,
        }}
      >
        <RailButton testId="rail-agents" label={t("app.rail.agents")} active={!onLogs} onClick={() => setScreen({ name: "agents" })} icon={(color) => <AgentsIcon size={22} color={color} />} />
        <RailButton testId="rail-logs" label={t("app.rail.logs")} active={onLogs} onClick={() => setScreen({ name: "logs" })} icon={(color) => <FeedIcon size={22} color={color} />} />
      </nav>
      <main style={{ flex: 1, display: "flex", flexDirection: "column", minWidth: 0, minHeight: 0, overflow: "auto" }}>
        {onLogs ? (
          <EventFeedScreen
            cfg={cfg}
            username={cfg.username}
            fetchHistory={fetchTasks}
            onOpenChat={(peer) => setScreen({ name: "chat", alias: peer })}
            onOpenTask={(taskId) => setScreen({ name: "tasks", taskId })}
          />
        ) : (
          <EmptyChat />
        )}
      </main>
      <UserStreamRouter cfg={cfg} userId={userId} onOpenTask={(taskId) => setScreen({ name: "tasks", taskId })} />
    </div>
  );
}
