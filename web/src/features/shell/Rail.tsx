// The desktop rail: brand mark, the visible tabs, the settings tab at the
// foot, the connectivity dot and the version label.
import type { ReactNode } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { APP_VERSION } from "#/platform/diagnostics/fatalReport";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { ConnectivityDot } from "./ConnectivityDot";
import { BrandMark } from "#/ui/BrandMark";
import { Icon, type IconName } from "./icons";
import { RailIconButton } from "./RailIconButton";
import { useWindowHeight } from "./layout";
import { formatUnreadBadge } from "#/features/unread/badge";
import { currentAgentUnreadCounts, useUnread } from "#/features/unread/store";
import { RAIL_TABS, railActiveKey, taskBadgeText, type RailTab } from "./nav";
import { useRailHidden } from "./railHidden";
import type { ScreenState } from "./screenState";
import "./texts";

export const RAIL_WIDTH = 64;
// Below this height the tabs sit closer.
export const RAIL_TIGHT_BELOW = 608;

export interface RailProps {
  screen: ScreenState;
  taskBadge?: number;
  onTab(tab: RailTab): void;
  onSettings(): void;
  // The desktop tour's anchor, in the main window only.
  tour?: ReactNode;
}

// Written out whole: the desktop tour finds its targets by these ids, and
// its id check looks for them as literals.
const RAIL_TEST_IDS: Readonly<Record<RailTab | "settings", string>> = {
  agents: "rail-agents",
  tasks: "rail-tasks",
  scheduled: "rail-scheduled",
  messages: "rail-messages",
  server: "rail-server",
  org: "rail-org",
  studio: "rail-studio",
  settings: "rail-settings",
};

function RailButton(props: {
  id: RailTab | "settings";
  label: string;
  active: boolean;
  badge?: string | null;
  badgeTestId?: string;
  spoken?: string;
  onPress(): void;
}) {
  const c = theme.colors;
  return (
    <RailIconButton
      testId={RAIL_TEST_IDS[props.id]}
      label={props.label}
      spoken={props.spoken}
      active={props.active}
      onPress={props.onPress}
      icon={<Icon name={props.id as IconName} filled={props.active} />}
      corner={
        props.badge ? (
          <span
            data-testid={props.badgeTestId ?? "rail-task-badge"}
            aria-hidden
            style={{
              position: "absolute",
              top: -3,
              right: -5,
              minWidth: 16,
              height: 16,
              padding: "0 4px",
              boxSizing: "border-box",
              borderRadius: 8,
              background: c.failed,
              color: "#fff",
              fontFamily: UI_FONT_FAMILY,
              fontSize: 10,
              fontWeight: 700,
              lineHeight: "16px",
              textAlign: "center",
              boxShadow: `0 0 0 2px ${c.bg}`,
              pointerEvents: "none",
            }}
          >
            {props.badge}
          </span>
        ) : null
      }
    />
  );
}

export function Rail({ screen, taskBadge, onTab, onSettings, tour }: RailProps) {
  const { t } = useTranslation();
  const hidden = useRailHidden();
  const tight = useWindowHeight() < RAIL_TIGHT_BELOW;
  const c = theme.colors;
  const active = railActiveKey(screen.name);
  const badge = taskBadgeText(taskBadge);
  const unread = formatUnreadBadge(Object.values(currentAgentUnreadCounts(useUnread())).reduce((sum, n) => sum + n, 0));
  const tabs = RAIL_TABS.filter((tab) => !hidden.includes(tab));
  return (
    <nav
      data-testid="desktop-rail"
      data-tight={tight ? "true" : "false"}
      aria-label={t("nav.main")}
      style={{
        width: RAIL_WIDTH,
        flex: "none",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        padding: tight ? "12px 0 8px" : "16px 0 12px",
        boxSizing: "border-box",
        borderRight: `1px solid ${c.border}`,
        background: `color-mix(in srgb, ${c.card} 55%, ${c.bg})`,
        fontFamily: UI_FONT_FAMILY,
      }}
    >
      <BrandMark size={26} accent={c.accent} />
      <div style={{ display: "flex", flexDirection: "column", gap: tight ? 2 : 8, marginTop: tight ? 14 : 22 }}>
        {tabs.map((tab) => (
          <RailButton
            key={tab}
            id={tab}
            label={t(`nav.${tab}`)}
            active={active === tab}
            badge={tab === "tasks" ? badge : tab === "agents" ? (unread?.text ?? null) : null}
            badgeTestId={tab === "agents" ? "rail-agents-badge" : undefined}
            spoken={tab === "tasks" && badge ? t("nav.tasksUnread", { label: t("nav.tasks"), count: taskBadge }) : tab === "agents" && unread ? `${t("nav.agents")}, ${unread.label}` : undefined}
            onPress={() => onTab(tab)}
          />
        ))}
      </div>
      <div style={{ flex: 1 }} />
      {tour}
      <RailButton id="settings" label={t("nav.settings")} active={active === "settings"} onPress={onSettings} />
      <div style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 2, marginTop: tight ? 4 : 8 }}>
        <ConnectivityDot placement="rail" />
        <span data-testid="rail-version" aria-label={t("shell.version", { version: APP_VERSION })} style={{ color: c.textMuted, fontSize: 10, letterSpacing: 0.2 }}>
          v{APP_VERSION}
        </span>
      </div>
    </nav>
  );
}
