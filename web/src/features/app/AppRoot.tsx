// The root every window mounts: the role its address asks for, and for frame
// windows the account view the session controller drives.
import { lazy, Suspense, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { FirstRunScreen } from "#/features/entry/FirstRunScreen";
import { LoginScreen } from "#/features/entry/LoginScreen";
import { TourOverlay } from "#/features/tour/TourOverlay";
import { sendTask } from "#/hub/send/sendTask";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { onUiScaleChange, uiScale } from "#/platform/appearance/uiScaleStore";
import { FatalBoundary } from "#/platform/diagnostics/FatalBoundary";
import { LastCrashChip } from "#/platform/diagnostics/LastCrashChip";
import type { ChipNode } from "#/platform/diagnostics/recipientChoices";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { DaemonSettingsView } from "./DaemonSettingsView";
import { frameGlow } from "./frameGlow";
import { LoadingView } from "./LoadingView";
import { updatePromptMode, type WindowDecision } from "./roles";
import type { ScreenContext } from "#/features/shell/screenRegistry";
import type { SessionController, SessionSnapshot } from "./session";
import { TaskWindowView } from "./TaskWindowView";
import { TrayPanelApp } from "#/features/tray/TrayPanelApp";
import { UpdatePrompt } from "#/features/update/UpdatePrompt";
import { SignedInView } from "./SignedInView";
import { PlaceholderBody } from "./WindowPlaceholders";
import "./texts";

// Loaded when a window first shows settings.
const HostPickerScreen = lazy(() => import("#/features/nodeCreate/HostPickerScreen").then((m) => ({ default: m.HostPickerScreen })));
const OverviewScreen = lazy(() => import("#/features/server/overview/OverviewScreen").then((m) => ({ default: m.OverviewScreen })));
const DaemonEntryScreen = lazy(() => import("#/features/server/daemonEntry/DaemonEntryScreen").then((m) => ({ default: m.DaemonEntryScreen })));
const LocalSetupScreen = lazy(() => import("#/features/localSetup/LocalSetupScreen").then((m) => ({ default: m.LocalSetupScreen })));
const ImageViewerWindow = lazy(() => import("#/features/chat/viewer/ImageViewerWindow"));
const SettingsScreen = lazy(() => import("#/features/settings/SettingsScreen").then((m) => ({ default: m.SettingsScreen })));

export interface AppRootProps {
  window: WindowDecision;
  // The window's address query, for the window starts that read it.
  query: string;
  // Frame windows only.
  session: SessionController | null;
  // Once, when the account view is first on screen.
  onAccountViewMounted?: () => void;
}

const themeKey = () => theme.themeVisualKey();
const scaleKey = () => {
  const s = uiScale();
  return `${s.fontMultiplier}:${s.denseFontMultiplier}:${s.densityFactor}:${s.listDense ? 1 : 0}`;
};

function chipNodes(nodes: SessionSnapshot["hubNodes"]): ChipNode[] {
  const out: ChipNode[] = [];
  for (const node of nodes) {
    const alias = typeof node.alias === "string" ? node.alias : "";
    if (!alias) continue;
    const label = typeof node.display_name === "string" && node.display_name ? node.display_name : alias;
    out.push({ alias, label, online: node.online === true || node.status === "online" });
  }
  return out;
}

function AccountView({ window: w, session, state }: { window: WindowDecision; session: SessionController; state: SessionSnapshot }) {
  // The entry page whose tour is open, before sign-in.
  const [tourPage, setTourPage] = useState<string | null>(null);
  const { account, screen } = state;
  if (state.restoring) return <LoadingView />;
  if (account && screen.name !== "login") {
    const actions = { switchAccount: session.switchAccount, signOut: session.signOut, addAccount: session.addAccount, reauthenticate: session.reauthenticate, accountEdited: session.accountEdited };
    if (w.settingsWindow)
      return (
        <Suspense fallback={<LoadingView />}>
          <SettingsScreen
            cfg={account}
            actions={actions}
            testId="settings-window"
            request={{ category: state.settingsCategory, detail: state.settingsDetail, generation: state.settingsGeneration }}
          />
        </Suspense>
      );
    // The local daemon's set-up: the Hub's daemon entry, and (on the host
    // picker) where a first run with an unfinished daemon lands.
    const localSetup = (ctx: ScreenContext) => (
      <Suspense fallback={null}>
        <LocalSetupScreen
          cfg={account}
          failure={account.profileId === "local-workspace" ? state.daemonFailure : null}
          onDaemonReady={session.clearDaemonFailure}
          setScreen={ctx.setScreen}
          self={ctx.screen}
        />
      </Suspense>
    );
    const screens = {
      // The overview switches to and adds accounts through the app's own paths.
      server: (ctx: ScreenContext) => (
        <Suspense fallback={null}>
          <OverviewScreen key={`${account.serverUrl}|${account.networkId ?? ""}`} cfg={account} onOpen={ctx.setScreen} accounts={actions} />
        </Suspense>
      ),
      // The Hub's daemons first, then this computer's own services.
      serverDaemon: (ctx: ScreenContext) => (
        <div style={{ flex: 1, minHeight: 0, overflowY: "auto", display: "flex", flexDirection: "column" }}>
          <div style={{ padding: "22px 28px 0" }}>
            <Suspense fallback={null}>
              <DaemonEntryScreen
                key={`${account.serverUrl}|${account.networkId ?? ""}`}
                cfg={account}
                onWizard={(daemonNodeId) => ctx.setScreen({ name: "wizard", daemon: { daemon_node_id: daemonNodeId }, back: ctx.screen })}
              />
            </Suspense>
          </div>
          {localSetup(ctx)}
        </div>
      ),
      picker: (ctx: ScreenContext) => (
        <Suspense fallback={null}>
          <HostPickerScreen
            key={`${account.profileId ?? ""}|${account.serverUrl}|${account.networkId ?? ""}`}
            cfg={account}
            failure={account.profileId === "local-workspace" ? state.daemonFailure : null}
            onDaemonReady={session.clearDaemonFailure}
            onPick={(daemon) => ctx.setScreen({ name: "quickCreate", draft: { ...(ctx.screen.name === "picker" ? ctx.screen.fromQuickCreate : undefined), daemon_node_id: daemon.daemon_node_id } })}
          />
        </Suspense>
      ),
      settings: () => (
        <Suspense fallback={null}>
          <SettingsScreen cfg={account} actions={actions} />
        </Suspense>
      ),
    };
    return (
      <SignedInView cfg={account} screen={screen} setScreen={session.setScreen} inMainWindow={w.mainWindow} screens={screens} newUser={state.newUser}>
        <LastCrashChip
          account={account}
          nodes={chipNodes(state.hubNodes)}
          sessions={[]}
          pinnedAliases={[]}
          send={(alias, text) => sendTask(account, alias, text)}
        />
      </SignedInView>
    );
  }
  const reauth = state.reauthProfile;
  const tour = <TourOverlay open={tourPage !== null} page={tourPage ?? ""} hubAccount={false} onClose={() => setTourPage(null)} />;
  if (!w.inShell || reauth || state.remoteRequested) {
    return (
      <>
        <LoginScreen
          key={reauth?.profileId ?? "new-profile"}
          onSignIn={session.signIn}
          reauthProfile={reauth}
          onCancelReauth={reauth ? session.cancelReauth : undefined}
          onCancelAdd={account && !reauth ? session.cancelAdd : undefined}
          onBackToLocal={w.inShell && !account && !reauth && state.remoteRequested ? session.backToLocal : undefined}
          onOpenTour={w.inShell ? setTourPage : undefined}
        />
        {tour}
      </>
    );
  }
  return (
    <>
      <FirstRunScreen
        busy={state.firstRun.busy}
        stage={state.firstRun.stage}
        error={state.firstRun.error}
        onStartLocal={() => void session.startLocalWorkspace()}
        onRemote={session.requestRemote}
        onOpenTour={() => setTourPage("welcome")}
      />
      {tour}
    </>
  );
}

function Mounted({ onMounted }: { onMounted?: () => void }) {
  const done = useRef(false);
  useEffect(() => {
    if (done.current || !onMounted) return;
    done.current = true;
    onMounted();
  }, [onMounted]);
  return null;
}

function FrameWindow({ window: w, session, onAccountViewMounted }: { window: WindowDecision; session: SessionController; onAccountViewMounted?: () => void }) {
  const state = useSyncExternalStore(session.subscribe, session.getSnapshot);
  const visual = useSyncExternalStore(theme.onThemeChange, themeKey);
  const scale = useSyncExternalStore(onUiScaleChange, scaleKey);
  const restored = useRef(false);
  useEffect(() => session.start(), [session]);
  useEffect(() => {
    if (restored.current) return;
    restored.current = true;
    void session.restore();
  }, [session]);
  const c = theme.colors;
  const glow = c.glow;
  const background = useMemo(
    () => frameGlow(glow),
    // The palette object is updated in place; its key says when.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [visual, glow],
  );
  const account = state.account;
  const viewKey = `${visual}:${scale}:${account?.profileId || account?.serverUrl || "login"}`;
  return (
    <div
      data-screen={state.screen.name}
      data-restoring={state.restoring ? "1" : undefined}
      style={{
        flex: 1,
        display: "flex",
        minWidth: 0,
        minHeight: 0,
        // Transparent while restoring: the boot colour shows through.
        backgroundColor: state.restoring ? "transparent" : c.bg,
        backgroundImage: state.restoring ? "none" : background,
        fontFamily: UI_FONT_FAMILY,
        color: c.text,
      }}
    >
      <FatalBoundary>
        <AccountView key={viewKey} window={w} session={session} state={state} />
      </FatalBoundary>
      <UpdatePrompt mode={updatePromptMode(w)} />
      <Mounted onMounted={onAccountViewMounted} />
    </div>
  );
}

export function AppRoot({ window: w, query, session, onAccountViewMounted }: AppRootProps) {
  const { t } = useTranslation();
  switch (w.role) {
    case "tray":
      return <TrayPanelApp />;
    case "imageViewer":
      return (
        <Suspense fallback={<PlaceholderBody testId="image-viewer-loading" title={t("app.placeholder.imageViewer")} />}>
          <ImageViewerWindow />
        </Suspense>
      );
    case "taskWindow":
      return <TaskWindowView />;
    case "daemonSettings":
      return <DaemonSettingsView query={query} />;
    default:
      return session ? <FrameWindow window={w} session={session} onAccountViewMounted={onAccountViewMounted} /> : null;
  }
}
