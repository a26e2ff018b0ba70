// Only in the end-to-end build: the foundation modules, reachable from the
// browser tests so they run the real code in the real page before screens
// exist. The product build never contains this.
import type { SessionController } from "#/features/app/session";
import { openE2eEventStream } from "./e2eTransport";

// This window's session as the tests drive it: the controller's operations
// and a plain snapshot (no token).
function sessionHook(session: SessionController | null) {
  if (!session) return null;
  return {
    signIn: session.signIn,
    signOut: session.signOut,
    switchAccount: session.switchAccount,
    accountEdited: session.accountEdited,
    reauthenticate: session.reauthenticate,
    addAccount: session.addAccount,
    cancelReauth: session.cancelReauth,
    localDataDeleted: session.localDataDeleted,
    startLocalWorkspace: session.startLocalWorkspace,
    setScreen: session.setScreen,
    // Compares without handing the token out: whether this window's account
    // works with the one a test read from the profile registry.
    holdsToken: (token: string) => session.getSnapshot().account?.token === token,
    state: () => {
      const s = session.getSnapshot();
      return {
        screen: s.screen.name,
        restoring: s.restoring,
        newUser: s.newUser,
        remoteRequested: s.remoteRequested,
        reauthProfileId: s.reauthProfile?.profileId ?? null,
        firstRun: s.firstRun,
        daemonFailure: s.daemonFailure ? { phase: s.daemonFailure.phase, summary: s.daemonFailure.summary } : null,
        account: s.account
          ? { profileId: s.account.profileId ?? null, serverUrl: s.account.serverUrl, networkId: s.account.networkId ?? null }
          : null,
      };
    },
  };
}

export async function installE2eHooks(session: SessionController | null = null): Promise<void> {
  await openE2eEventStream();
  (window as unknown as { __RAVO_E2E__: unknown }).__RAVO_E2E__ = {
    // The Hub domain layer: streams and what their events mean, the send
    // path, task and schedule calls, direct messages and groups.
    domain: () =>
      Promise.all([
        import("#/hub/streams/open"),
        import("#/hub/streams/taskStage"),
        import("#/hub/streams/desktopMessage"),
        import("#/hub/send/requestId"),
        import("#/hub/send/sendTask"),
        import("#/hub/send/timing"),
        import("#/hub/tasks"),
        import("#/hub/schedules"),
        import("#/hub/dm"),
        import("#/hub/groups"),
        import("#/hub/conversationModels"),
      ]).then((mods) => Object.assign({}, ...mods)),
    // Node operations over the tool endpoint and the direct upload path.
    nodeOps: () =>
      Promise.all([import("#/hub/nodeOps"), import("#/hub/nodeClone"), import("#/hub/uploads/direct")]).then((mods) =>
        Object.assign({}, ...mods),
      ),
    // The provider management calls and their no-redirect transport.
    providers: () =>
      Promise.all([
        import("#/hub/providers/rpc"),
        import("#/hub/providers/transport"),
        import("#/hub/providers/records"),
        import("#/hub/providers/save"),
        import("#/hub/providers/bind"),
        import("#/hub/providers/rest"),
      ]).then((mods) => Object.assign({}, ...mods)),
    // The secret stores of nodes and machines.
    nodeSecrets: () =>
      Promise.all([import("#/hub/nodeSecrets/stores"), import("#/hub/nodeSecrets/snapshot")]).then((mods) => Object.assign({}, ...mods)),
    platform: () =>
      Promise.all([
        import("./profiles"),
        import("./profileFiles"),
        import("./credentials"),
        import("./appearance/theme"),
        import("./appearance/preferences"),
        import("./appearance/followStorage"),
        import("./appearance/desktopZoom"),
        import("./appearance/windowPin"),
        import("./native"),
        import("./bridge"),
        import("./voiceCredentials"),
      ]).then((mods) => Object.assign({}, ...mods)),
    // The window openers and the window starts' hand-over.
    windows: () =>
      Promise.all([
        import("./windows/labels"),
        import("./windows/taskWindow"),
        import("./windows/imageWindow"),
        import("./windows/settingsWindow"),
        import("./windows/chatWindow"),
        import("./windows/workspaceWindow"),
        import("./windows/daemonSettingsWindow"),
      ]).then((mods) => Object.assign({}, ...mods)),
    hub: () =>
      Promise.all([
        import("#/hub/http"),
        import("#/hub/request"),
        import("#/hub/identity"),
        import("#/hub/messages"),
        import("#/hub/connectivity"),
        import("#/hub/conditional"),
      ]).then((mods) => Object.assign({}, ...mods)),
    // The clients of nodes on this machine: live channel, files, logs.
    local: () =>
      Promise.all([
        import("#/local/ipc"),
        import("#/local/nodes"),
        import("#/local/logs"),
        import("#/local/attachments"),
        import("#/local/attachmentRules"),
      ]).then((mods) => Object.assign({}, ...mods)),
    i18n: () => import("#/i18n/translate"),
    // What the settings window saves for the other windows: the shortcut
    // bindings and the hidden rail tabs.
    preferences: () =>
      Promise.all([
        import("#/features/shortcuts/store"),
        import("#/features/shortcuts/bindings"),
        import("#/features/shell/railHidden"),
      ]).then((mods) => Object.assign({}, ...mods)),
    // This window's update store, as the prompt and the rows read it.
    update: () => import("#/features/update/desktopUpdates"),
    // The application root's session controller of this window (frame
    // windows only; null in the tray, viewer, task and daemon windows).
    session: () => sessionHook(session),
    // Renders a screen that the application root does not show yet.
    mount: (name: string, props?: Record<string, unknown>) => import("./e2eMount/mount").then((m) => m.mount(name, props)),
  };
}
