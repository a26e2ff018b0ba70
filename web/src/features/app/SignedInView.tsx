// A frame window with an account: the shell with its navigation, the
// window's keyboard shortcuts and the user-event host.
import type { ReactNode } from "react";
import { useWeakPassword } from "#/features/account/useWeakPassword";
import { AccountShell } from "#/features/shell/AccountShell";
import type { ScreenRegistry } from "#/features/shell/screenRegistry";
import { SERVER_FAMILY, type ScreenState } from "#/features/shell/screenState";
import { useShortcutDispatch } from "#/features/shortcuts/useShortcutDispatch";
import { useShortcutToast } from "#/features/shortcuts/useShortcutToast";
import { UserStreamRouter } from "#/features/userStream/UserStreamRouter";
import type { HubConfig } from "#/platform/hubConfig";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { openSettingsWindow } from "#/platform/windows/settingsWindow";
import { theme } from "#/platform/appearance/theme";
import { notifyTaskDue } from "#/features/notify/driver";
import { bindUnreadAppState } from "#/features/unread/appState";
import { bindUnreadProfile } from "#/features/unread/store";
import { useUnreadFeed } from "#/features/unread/useUnreadFeed";
import { useTaskBadge } from "#/features/tasks/unread/taskBadge";
import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { forkDraft, registerSessionForkOpener } from "#/features/nodePage/forkEntry";
import { leaveWhenConfirmed, leavesNodePage } from "#/features/nodePage/sectionLeave";
import { AgentsSidebarEmpty } from "#/features/shell/WorkspaceSidebar";
import { DesktopTour } from "#/features/tour/DesktopTour";
import { MainWindowHosts } from "./MainWindowHosts";
import { useUserId } from "./useUserId";
import { needsYouScreen } from "#/features/needsYou/routeScreen";

export interface SignedInViewProps {
  cfg: HubConfig;
  screen: ScreenState;
  setScreen(screen: ScreenState): void;
  inMainWindow: boolean;
  // Screens the root brings (settings).
  screens?: ScreenRegistry;
  // The window started without an account: the tour offers itself once.
  newUser?: boolean;
  // Drawn beside the shell (the last-crash chip).
  children?: ReactNode;
}

// Screens that have no agents list beside them: the agent search first goes
// back to one.
const TASK_SCREENS: ReadonlySet<ScreenState["name"]> = new Set(["tasks", "taskDetail"]);
const withoutAgentsList = (screen: ScreenState) => SERVER_FAMILY.has(screen.name) || TASK_SCREENS.has(screen.name) || screen.name === "studio";

// The agents list loads beside the first paint, not in it.
const AgentsSidebar = lazy(() => import("./AgentsSidebar").then((m) => ({ default: m.AgentsSidebar })));

function ShortcutToast({ text }: { text: string }) {
  const c = theme.colors;
  return (
    <div
      role="status"
      data-testid="shortcut-toast"
      style={{
        position: "fixed",
        left: "50%",
        bottom: 32,
        transform: "translateX(-50%)",
        padding: "8px 16px",
        borderRadius: 10,
        background: c.text,
        color: c.bg,
        fontSize: 13,
        boxShadow: "0 6px 24px rgba(0,0,0,0.18)",
        pointerEvents: "none",
      }}
    >
      {text}
    </div>
  );
}

export function SignedInView({ cfg, screen, setScreen: setScreenNow, inMainWindow, screens, newUser = false, children }: SignedInViewProps) {
  // Leaving a node page that holds unsaved rules asks first.
  const setScreen = useCallback((next: ScreenState) => (leavesNodePage(screen, next) ? leaveWhenConfirmed(() => setScreenNow(next)) : setScreenNow(next)), [screen, setScreenNow]);
  // The node page's session fork opens the creation screen on its source.
  useEffect(() => registerSessionForkOpener((source) => setScreen({ name: "quickCreate", draft: forkDraft(source) })), [setScreen]);
  const userId = useUserId(cfg);
  const [agentsEmpty, setAgentsEmpty] = useState(false);
  const weakPassword = useWeakPassword(cfg);
  const toast = useShortcutToast();
  const taskBadge = useTaskBadge(cfg, userId);
  useEffect(() => {
    bindUnreadAppState();
    bindUnreadProfile(cfg.profileId ?? null);
  }, [cfg.profileId]);
  // Until the agents list and the conversation feed the counts themselves.
  useUnreadFeed(cfg, cfg.username ?? "");
  const openSettings = () => {
    openSettingsWindow().then(
      (opened) => {
        if (!opened) setScreen({ name: "settings" });
      },
      () => setScreen({ name: "settings" }),
    );
  };
  useShortcutDispatch({
    enabled: isDesktopShell(),
    // Every tab screen is a record without fields of its own.
    onScreen: (name) => setScreen({ name } as ScreenState),
    onAgentSearch: () => {
      if (withoutAgentsList(screen)) setScreen({ name: "agents" });
    },
    onSettings: openSettings,
  });
  const openTask = (taskId: string) => setScreen({ name: "taskDetail", taskId });
  return (
    <>
      <AccountShell
        cfg={cfg}
        userId={userId}
        screen={screen}
        setScreen={setScreen}
        inMainWindow={inMainWindow}
        weakPassword={weakPassword}
        taskBadge={taskBadge}
        screens={screens}
        onOpenTask={openTask}
        agentsEmpty={agentsEmpty}
        renderSidebar={(kind, ctx) =>
          kind === "agents" ? (
            <Suspense fallback={<AgentsSidebarEmpty />}>
              <AgentsSidebar
                key={`${cfg.profileId ?? ""}|${cfg.serverUrl}|${cfg.username ?? ""}|${cfg.networkId ?? ""}`}
                cfg={cfg}
                compact={ctx.layout !== "phone"}
                selectedAlias={ctx.screen.name === "chat" || ctx.screen.name === "nodeInfo" || ctx.screen.name === "nodeDetail" ? ctx.screen.alias : undefined}
                onOpenChat={(alias) => setScreen({ name: "chat", alias })}
                onOpenDetail={(alias) => setScreen({ name: "nodeDetail", alias })}
                onOpenRuntimeLogin={(alias) => setScreen({ name: "nodeDetail", alias, focusCodexLogin: true })}
                onCreate={() => setScreen({ name: "quickCreate" })}
                onEmpty={setAgentsEmpty}
                userId={userId ?? undefined}
                activePerson={ctx.screen.name === "dm" ? ctx.screen.userId : undefined}
                activeGroup={ctx.screen.name === "group" ? ctx.screen.alias : undefined}
                onOpenPerson={(p) => setScreen({ name: "dm", alias: p.username, userId: p.userId, displayName: p.displayName })}
                onOpenGroup={(g) => setScreen({ name: "group", alias: g.groupId, groupName: g.name })}
                onRoute={(route) => setScreen(needsYouScreen(route))}
              />
            </Suspense>
          ) : undefined
        }
        toast={toast ? <ShortcutToast text={toast} /> : null}
        tour={<DesktopTour cfg={cfg} page={screen.name} newUser={newUser} onOpenSection={(name) => setScreen({ name } as ScreenState)} />}
      />
      <UserStreamRouter
        cfg={cfg}
        userId={userId}
        onOpenTask={openTask}
        sinks={inMainWindow ? { publishSystemNotice: (notice) => notifyTaskDue(notice, "stream") } : undefined}
      />
      {inMainWindow ? <MainWindowHosts cfg={cfg} setScreen={setScreen} openTask={openTask} /> : null}
      {children}
    </>
  );
}
