// The frame of a signed-in window: the desktop shell or the phone layout,
// chosen from the window's width, around the screen the root holds.
import { useEffect, useMemo, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { openSettingsWindow } from "#/platform/windows/settingsWindow";
import { PinCarryBanner, WeakPasswordBanner } from "./Banners";
import { DesktopShell } from "./DesktopShell";
import { DraftKeeperProvider } from "./layoutDrafts";
import { useAppLayout } from "./layout";
import { agentTabReturnScreen, desktopBack, phoneSwipeBack, railTabScreen, type RailTab } from "./nav";
import { PhoneLayout } from "./PhoneLayout";
import { builtInScreens, type ScreenContext, type ScreenRegistry } from "./screenRegistry";
import type { ScreenState } from "./screenState";
import { agentScopeKey, recallScreen, rememberScreen } from "./warmResume";
import type { SidebarRenderer } from "./WorkspaceSidebar";

// The settings detail that opens the password change.
export const CHANGE_PASSWORD_DETAIL = "changePassword";

// Screens on which the phone layout shows the weak-password banner.
const PHONE_WEAK_PASSWORD_SCREENS: ReadonlySet<ScreenState["name"]> = new Set(["agents", "tasks", "messages", "server", "scheduled"]);

export type OpenSettingsWindow = (category?: string | null, detail?: string | null) => Promise<boolean>;

export interface AccountShellProps {
  cfg: HubConfig;
  userId?: string;
  screen: ScreenState;
  setScreen(next: ScreenState): void;
  // The main window gets the desktop tour and the pin-carry offer.
  inMainWindow: boolean;
  // Opens (or focuses) the settings window; false falls back to the
  // settings screen in this window.
  onOpenSettingsWindow?: OpenSettingsWindow;
  // Tasks with news; the rail and the phone bar draw the badge.
  taskBadge?: number;
  // Screen contents by name, over the shell's own (messages, logs).
  screens?: ScreenRegistry;
  // The agents list, task sidebar or Hub navigation; undefined for a kind
  // leaves the shell's own frame.
  renderSidebar?: SidebarRenderer;
  // The agents list reported an empty scope: the first-message route
  // stands in for the empty state.
  agentsEmpty?: boolean;
  isManagedAgent?: (alias: string) => boolean;
  weakPassword?: boolean;
  // The shortcut toast, drawn over the content.
  toast?: ReactNode;
  tour?: ReactNode;
  settingsSubPage?: boolean;
  onOpenTask?: (taskId: string) => void;
  onPinsChanged?: (pins: string[]) => void;
}

export function AccountShell(props: AccountShellProps) {
  const { cfg, screen, setScreen } = props;
  const layout = useAppLayout(isDesktopShell());
  const scope = agentScopeKey(cfg);

  useEffect(() => {
    rememberScreen(scope, screen);
  }, [scope, screen]);

  const openSettings = props.onOpenSettingsWindow ?? openSettingsWindow;
  const settingsOr = (category?: string, detail?: string) => {
    openSettings(category, detail).then(
      (opened) => {
        if (!opened) setScreen({ name: "settings" });
      },
      () => setScreen({ name: "settings" }),
    );
  };

  const { onOpenTask, userId } = props;
  const ctx: ScreenContext = useMemo(
    () => ({
      cfg,
      userId,
      screen,
      setScreen,
      layout,
      back: layout === "desktop" ? desktopBack(screen) : phoneSwipeBack(screen),
      openTask: onOpenTask ?? ((taskId: string) => setScreen({ name: "taskDetail", taskId })),
    }),
    [cfg, userId, screen, setScreen, layout, onOpenTask],
  );
  const screens = useMemo(() => ({ ...builtInScreens, ...props.screens }), [props.screens]);
  const agentsEmpty = props.agentsEmpty ?? false;

  if (layout === "phone") {
    const banner =
      props.weakPassword && PHONE_WEAK_PASSWORD_SCREENS.has(screen.name) ? <WeakPasswordBanner onChange={() => setScreen({ name: "settings" })} /> : null;
    // The agents tab's screen is its list, which the desktop shows beside the screen instead.
    const agentsHome = props.renderSidebar;
    const phoneScreens: ScreenRegistry = agentsHome && !screens.agents ? { ...screens, agents: (c) => agentsHome("agents", c) } : screens;
    return (
      <DraftKeeperProvider key="frame" layout={layout}>
        <PhoneLayout ctx={ctx} screens={phoneScreens} agentsEmpty={agentsEmpty} taskBadge={props.taskBadge} settingsSubPage={props.settingsSubPage} banner={banner} />
      </DraftKeeperProvider>
    );
  }

  const onTab = (tab: RailTab) => {
    if (tab !== "agents") return setScreen(railTabScreen(tab));
    const next = agentTabReturnScreen("agents", screen, "desktop", recallScreen(scope));
    if (next) setScreen(next);
  };
  const banners = (
    <>
      {props.inMainWindow ? <PinCarryBanner profileId={cfg.profileId} onPinsChanged={props.onPinsChanged} /> : null}
      {props.weakPassword && screen.name !== "settings" ? <WeakPasswordBanner onChange={() => settingsOr("account", CHANGE_PASSWORD_DETAIL)} /> : null}
    </>
  );
  return (
    <DraftKeeperProvider key="frame" layout={layout}>
      <DesktopShell
      ctx={ctx}
      screens={screens}
      agentsEmpty={agentsEmpty}
      taskBadge={props.taskBadge}
      renderSidebar={props.renderSidebar}
      isManagedAgent={props.isManagedAgent}
      banners={banners}
      toast={props.toast}
      tour={props.inMainWindow ? props.tour : undefined}
      onTab={onTab}
      onSettings={() => settingsOr()}
      />
    </DraftKeeperProvider>
  );
}
