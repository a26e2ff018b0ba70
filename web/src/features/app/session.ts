// One window's account and screen: restoring the stored session, the account
// operations the screens call, the reaction to a revoked credential and the
// network changes the Hub reports. Every outside effect comes in through
// `SessionDeps`, so each rule can be driven with fakes.
import type { FirstRunStage } from "#/features/entry/FirstRunScreen";
import type { ReauthProfile } from "#/features/entry/LoginScreen";
import type { ScreenState } from "#/features/shell/screenState";
import { agentScopeKey } from "#/features/shell/warmResume";
import { currentQuickCreateDraft } from "#/features/nodeCreate/handBack";
import type { DaemonEnvironmentScan, DaemonInstallOutcome, LocalHubResult } from "#/features/localHub/client";
import { runFirstRunLocalDaemonSetup, type LocalDaemonFailure } from "#/features/localHub/firstRunDaemon";
import type { AuthMe } from "#/hub/account/authMe";
import { reconcileNetworkId } from "#/hub/account/networks";
import { t } from "#/i18n/translate";
import type { HubConfig } from "#/platform/hubConfig";
import type { ProfileList } from "#/platform/profiles";
import type { WindowDecision } from "./roles";
import "./texts";

export const LOCAL_WORKSPACE_ID = "local-workspace";
export const HUB_REFRESH_MS = 30000;

export type { ScreenState } from "#/features/shell/screenState";

export interface FirstRunProgress {
  busy: boolean;
  stage: FirstRunStage | null;
  error: string;
}

export interface SessionSnapshot {
  account: HubConfig | null;
  restoring: boolean;
  newUser: boolean;
  reauthProfile: ReauthProfile | null;
  remoteRequested: boolean;
  firstRun: FirstRunProgress;
  daemonFailure: LocalDaemonFailure | null;
  screen: ScreenState;
  // The settings window's requested place; the generation rebuilds its screen.
  settingsCategory: string | null;
  settingsDetail: string | null;
  settingsGeneration: number;
  // The active account's nodes as the last Hub refresh listed them.
  hubNodes: ReadonlyArray<Record<string, unknown>>;
}

type Profiles = {
  saveConfig(cfg: HubConfig): Promise<HubConfig>;
  loadConfig(): Promise<HubConfig | null>;
  clearConfig(): Promise<void>;
  listHubProfiles(): Promise<ProfileList>;
  switchHubProfile(profileId: string): Promise<HubConfig>;
  loadHubProfile(profileId: string): Promise<HubConfig>;
  removeHubProfile(profileId: string): Promise<void>;
  markHubProfileRequiresReauth(profileId: string, required?: boolean, expectedToken?: string): Promise<boolean>;
  persistProfileNetworkId(cfg: HubConfig, networkId: string): Promise<void>;
  sessionIdOf(cfg: HubConfig | null | undefined): string | undefined;
};

export interface SessionDeps {
  window: WindowDecision;
  profiles: Profiles;
  credentials: {
    onProfileUnauthorized(listener: (profileId: string, reason?: string) => void): () => void;
    clearProfileUnauthorized(profileId: string): void;
    isCurrentProfileCredential(profileId: string, token: string): boolean;
  };
  localHub: {
    localHubStatus(): Promise<LocalHubResult>;
    startLocalHub(): Promise<LocalHubResult>;
    scanLocalDaemon(): Promise<DaemonEnvironmentScan>;
    installLocalDaemon(): Promise<DaemonInstallOutcome>;
  };
  fetchAuthMe(cfg: HubConfig): Promise<AuthMe>;
  prefetchStatus(cfg: HubConfig): void;
  // The conditional-read memory and the in-memory caches.
  clearMemoryCaches(): void;
  forgetConversations(cfg: HubConfig): void;
  stopScopeWork(cfg: HubConfig): void;
  registerStopScopeHook(hook: (cfg: HubConfig) => void): () => void;
  setNetworkIdPersister(persist: (networkId: string, cfg: HubConfig) => unknown): () => void;
  windows: {
    notifySessionChanged(): Promise<void>;
    closeSettingsWindow(): Promise<void>;
    listenSessionChanged(handler: () => void): () => void;
    listenSettingsCategory(handler: (request: { category: string; detail: string | null }) => void): () => void;
  };
  knownSettingsCategory(value: string | null): string | null;
  onboarding: { record(event: { stage: "runtime_ready"; outcome: "ok" | "failed"; os: string }): unknown };
  clientOs: string;
  // Lets the page draw what was just set before a call that blocks it.
  paint(): Promise<void>;
  // Starts the polling routine; answers its stop.
  startPoll(task: () => Promise<unknown>, intervalMs: number): () => void;
  // The Hub refresh of an active account (nodes, avatars, roles, voice and
  // storage settings); failures are the caller's to ignore.
  refreshHub(cfg: HubConfig): Promise<unknown>;
  // The account's per-profile state (avatars, outbox, forwards, unread
  // ledger), loaded before it becomes active.
  prepareAccount(cfg: HubConfig): Promise<void>;
  applyStoredTheme(): void;
  // The last agent pane screen per agent scope (the shell's memory in a page).
  warmResume: { get(scope: string): ScreenState | undefined; set(scope: string, screen: ScreenState): void; clear(): void };
  log(text: string, error: unknown): void;
}

const sameAccount = (a: HubConfig | null, b: HubConfig | null) => a?.serverUrl === b?.serverUrl && a?.token === b?.token;

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error ?? ""));

export class SessionController {
  private state: SessionSnapshot;
  private readonly listeners = new Set<() => void>();
  private restoring: Promise<void> | null = null;
  private stopRefresh: (() => void) | null = null;
  private refreshScope: string | null = null;

  constructor(private readonly deps: SessionDeps) {
    const w = deps.window;
    this.state = {
      account: null,
      restoring: true,
      newUser: false,
      reauthProfile: null,
      remoteRequested: false,
      firstRun: { busy: false, stage: null, error: "" },
      daemonFailure: null,
      screen: { name: "login" },
      settingsCategory: w.settingsWindow ? deps.knownSettingsCategory(w.settingsCategory) : null,
      settingsDetail: w.settingsWindow ? w.settingsDetail : null,
      settingsGeneration: 0,
      hubNodes: [],
    };
  }

  // --- the store React reads ---

  getSnapshot = (): SessionSnapshot => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private update(patch: Partial<SessionSnapshot>): void {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  // The page-long subscriptions; answers their removal.
  start(): () => void {
    const { deps } = this;
    const offs = [
      deps.credentials.onProfileUnauthorized((profileId) => this.onUnauthorized(profileId)),
      deps.setNetworkIdPersister((networkId, cfg) => this.persistNetwork(networkId, cfg)),
      deps.registerStopScopeHook((cfg) => {
        if (this.refreshScope !== null && this.refreshScope === agentScopeKey(cfg)) this.haltRefresh();
      }),
    ];
    if (deps.window.mainWindow) offs.push(deps.windows.listenSessionChanged(() => void this.sessionChangedElsewhere()));
    if (deps.window.settingsWindow)
      offs.push(
        deps.windows.listenSettingsCategory(({ category, detail }) =>
          this.update({ settingsCategory: category, settingsDetail: detail, settingsGeneration: this.state.settingsGeneration + 1 }),
        ),
      );
    return () => {
      for (const off of offs) off();
      this.haltRefresh();
    };
  }

  setScreen = (screen: ScreenState): void => {
    const account = this.state.account;
    if (account && screen.name !== "login") this.deps.warmResume.set(agentScopeKey(account), screen);
    this.update({ screen });
  };

  // --- restoring, once per page ---

  restore(): Promise<void> {
    this.restoring ??= this.runRestore();
    return this.restoring;
  }

  private async runRestore(): Promise<void> {
    const { deps } = this;
    const w = deps.window;
    try {
      let cfg: HubConfig | null;
      if (w.requestedProfileId) {
        try {
          cfg = await deps.profiles.loadHubProfile(w.requestedProfileId);
        } catch {
          cfg = await deps.profiles.loadConfig();
        }
      } else {
        cfg = await deps.profiles.loadConfig();
      }
      if (w.mainWindow && !cfg) this.update({ newUser: true });
      if (w.inShell && cfg?.profileId === LOCAL_WORKSPACE_ID) {
        const result = await deps.localHub.startLocalHub();
        if (!result?.session) throw new Error(result?.error || t("app.localNoSession"));
        cfg = result.session;
      }
      deps.applyStoredTheme();
      if (cfg) {
        await deps.prepareAccount(cfg);
        this.activate(cfg);
        void this.reconcileNetwork(cfg);
        const remembered = deps.warmResume.get(agentScopeKey(cfg));
        this.update({ screen: w.dedicatedChat && w.chatAlias ? { name: "chat", alias: w.chatAlias } : (remembered ?? { name: "agents" }) });
        deps.prefetchStatus(cfg);
      }
    } catch (error) {
      deps.log("Failed to restore desktop session", error);
    } finally {
      this.update({ restoring: false });
    }
  }

  // --- account operations ---

  private clearMemories(): void {
    this.deps.clearMemoryCaches();
    this.deps.warmResume.clear();
  }

  private landingScreen(): ScreenState {
    const w = this.deps.window;
    return w.dedicatedChat && w.chatAlias ? { name: "chat", alias: w.chatAlias } : { name: "agents" };
  }

  private async announceFromSettings(): Promise<void> {
    if (this.deps.window.settingsWindow) await this.deps.windows.notifySessionChanged();
  }

  signIn = async (cfg: HubConfig): Promise<void> => {
    const { deps } = this;
    this.clearMemories();
    const reauth = this.state.reauthProfile;
    const toSave: HubConfig = reauth
      ? { ...cfg, profileId: reauth.profileId, displayName: reauth.displayName ?? cfg.displayName }
      : cfg;
    if (toSave.displayName === undefined) delete toSave.displayName;
    const saved = await deps.profiles.saveConfig(toSave);
    const sessionId = deps.profiles.sessionIdOf(saved);
    if (sessionId) deps.credentials.clearProfileUnauthorized(sessionId);
    // Signed in again from quick creation: it gets back what it had typed.
    const left = this.state.screen;
    const handBack = reauth && left.name === "login" ? left.fromQuickCreate : undefined;
    this.update({ reauthProfile: null, remoteRequested: false, daemonFailure: null });
    await deps.prepareAccount(saved);
    this.activate(saved);
    this.update({ screen: handBack ? { name: "quickCreate", draft: handBack } : this.landingScreen() });
    await this.announceFromSettings();
  };

  // A failing removal ends here: the account and the screen stay, and the
  // caller is told.
  signOut = async (): Promise<void> => {
    const { deps } = this;
    const active = this.state.account;
    this.clearMemories();
    if (active) deps.forgetConversations(active);
    if (active?.profileId) await deps.profiles.removeHubProfile(active.profileId);
    else await deps.profiles.clearConfig();
    const next = await this.loadActive();
    this.update({ screen: next ? { name: "agents" } : { name: "login" } });
    if (deps.window.settingsWindow) {
      await deps.windows.notifySessionChanged();
      if (!next) await deps.windows.closeSettingsWindow();
    }
  };

  localDataDeleted = async (): Promise<void> => {
    this.clearMemories();
    const next = await this.loadActive();
    this.update({ remoteRequested: false, screen: next ? { name: "agents" } : { name: "login" } });
    await this.announceFromSettings();
  };

  // The set-up card found the local daemon ready: the first-run failure is over.
  clearDaemonFailure = (): void => this.update({ daemonFailure: null });

  switchAccount = (profileId: string): Promise<void> => this.activateProfile(profileId, true);

  accountEdited = (profileId: string): Promise<void> => this.activateProfile(profileId, false);

  private async activateProfile(profileId: string, toAgents: boolean): Promise<void> {
    const { deps } = this;
    const w = deps.window;
    this.clearMemories();
    if (w.inShell && profileId === LOCAL_WORKSPACE_ID) {
      const result = await deps.localHub.startLocalHub();
      if (!result?.session) throw new Error(result?.error || t("app.localNoSessionState", { state: result?.state ?? "" }));
    }
    // A workspace window shows another account beside the main window; it
    // must not move the main window's active profile.
    const cfg = w.workspaceWindow ? await deps.profiles.loadHubProfile(profileId) : await deps.profiles.switchHubProfile(profileId);
    await deps.prepareAccount(cfg);
    this.activate(cfg);
    this.update({ reauthProfile: null, ...(toAgents ? { screen: { name: "agents" } } : {}) });
    void this.reconcileNetwork(cfg);
    deps.prefetchStatus(cfg);
    await this.announceFromSettings();
  }

  reauthenticate = (profile: ReauthProfile): void => {
    this.clearMemories();
    const active = this.state.account;
    if (active && (active.profileId ?? "") === profile.profileId) this.deps.forgetConversations(active);
    const from = this.state.screen.name === "quickCreate" ? (currentQuickCreateDraft() ?? this.state.screen.draft) : undefined;
    this.update({ reauthProfile: profile, screen: from ? { name: "login", fromQuickCreate: from } : { name: "login" } });
  };

  addAccount = (): void => {
    this.clearMemories();
    this.update({ reauthProfile: null, screen: { name: "login" } });
  };

  // Re-authentication's way out: the first other saved account that can
  // still sign in.
  cancelReauth = async (): Promise<void> => {
    const current = this.state.reauthProfile?.profileId ?? this.state.account?.profileId;
    const list = await this.deps.profiles.listHubProfiles();
    const other = list.profiles.find((p) => p.profileId && p.profileId !== current && !p.requiresReauth);
    if (!other) throw new Error(t("app.noOtherAccount"));
    await this.switchAccount(other.profileId);
  };

  // The add-account form's cancel, back to where the user came from.
  cancelAdd = (): void => {
    this.update({ remoteRequested: false, screen: { name: "settings" } });
  };

  requestRemote = (): void => {
    this.update({ remoteRequested: true });
  };

  backToLocal = (): void => {
    this.update({ remoteRequested: false, firstRun: { ...this.state.firstRun, error: "" } });
  };

  // --- the local workspace from the first-run screen ---

  startLocalWorkspace = async (): Promise<void> => {
    const { deps } = this;
    if (this.state.firstRun.busy) return;
    const progress = (patch: Partial<FirstRunProgress>) => this.update({ firstRun: { ...this.state.firstRun, ...patch } });
    progress({ busy: true, stage: "preparing", error: "" });
    try {
      const status = await deps.localHub.localHubStatus();
      progress({ stage: status?.requiresMigration ? "migrating" : "starting" });
      // The host's loop is blocked while the Hub starts: the stage must be on
      // screen before the call, or the user sees a frozen "preparing".
      await deps.paint();
      const result = await deps.localHub.startLocalHub();
      if (!result?.session) throw new Error(result?.error || t("app.localNoSession"));
      const session = result.session;
      await deps.prepareAccount(session);
      const outcome = await runFirstRunLocalDaemonSetup({
        scanLocalDaemon: deps.localHub.scanLocalDaemon,
        installLocalDaemon: deps.localHub.installLocalDaemon,
        onInstall: async () => {
          progress({ stage: "daemon" });
          await deps.paint();
        },
      });
      try {
        deps.onboarding.record({ stage: "runtime_ready", outcome: outcome.failure ? "failed" : "ok", os: deps.clientOs });
      } catch {
        // The funnel is diagnostics only.
      }
      this.clearMemories();
      this.activate(session);
      this.update({ daemonFailure: outcome.failure, remoteRequested: false, reauthProfile: null, screen: { name: outcome.landing } });
      deps.prefetchStatus(session);
    } catch (error) {
      progress({ error: messageOf(error) });
    } finally {
      progress({ busy: false, stage: null });
    }
  };

  // --- shared steps ---

  private async loadActive(): Promise<HubConfig | null> {
    const next = await this.deps.profiles.loadConfig();
    if (next) await this.deps.prepareAccount(next);
    this.activate(next);
    return next;
  }

  private activate(cfg: HubConfig | null): void {
    this.haltRefresh();
    this.update({ account: cfg, hubNodes: [] });
    if (cfg) this.startRefresh(cfg);
  }

  private startRefresh(cfg: HubConfig): void {
    this.refreshScope = agentScopeKey(cfg);
    const refresh = () => {
      const current = this.state.account;
      if (!current) return Promise.resolve();
      return this.deps.refreshHub(current).then(
        (body) => {
          const nodes = (body as { nodes?: unknown } | null)?.nodes;
          if (Array.isArray(nodes) && this.state.account === current) this.update({ hubNodes: nodes });
        },
        () => {},
      );
    };
    this.stopRefresh = this.deps.startPoll(refresh, HUB_REFRESH_MS);
  }

  private haltRefresh(): void {
    this.stopRefresh?.();
    this.stopRefresh = null;
    this.refreshScope = null;
  }

  private async sessionChangedElsewhere(): Promise<void> {
    try {
      const next = await this.loadActive();
      this.update({ remoteRequested: false, reauthProfile: null, screen: next ? { name: "agents" } : { name: "login" } });
    } catch (error) {
      this.deps.log("Failed to reload the session", error);
    }
  }

  private async reconcileNetwork(cfg: HubConfig): Promise<void> {
    try {
      const me = await this.deps.fetchAuthMe(cfg);
      const next = reconcileNetworkId(me, cfg.networkId);
      if (next && next !== cfg.networkId) await this.persistNetwork(next, cfg);
    } catch {
      // The account stays on the network it has.
    }
  }

  // The request layer's network persister: `cfg` is the account a request
  // found on another network.
  persistNetwork = async (networkId: string, cfg: HubConfig): Promise<void> => {
    const { deps } = this;
    const previous = cfg.networkId;
    if (previous && previous !== networkId) deps.stopScopeWork({ ...cfg });
    cfg.networkId = networkId;
    await deps.profiles.persistProfileNetworkId(cfg, networkId).catch(() => {});
    const active = this.state.account;
    if (!active || !sameAccount(active, cfg)) return;
    const own = active.networkId;
    if (own && own !== networkId && own !== previous) deps.stopScopeWork({ ...active });
    const moved = { ...active, networkId };
    this.update({ account: moved });
    // The previous scope's refresh was stopped above; the account's own
    // refresh goes on in the new one.
    this.haltRefresh();
    this.startRefresh(moved);
  };

  private onUnauthorized(profileId: string): void {
    const { deps } = this;
    const active = this.state.account;
    if (!active || deps.profiles.sessionIdOf(active) !== profileId) return;
    const token = active.token;
    const start = () => {
      const now = this.state.account;
      if (!now || now.token !== token || deps.profiles.sessionIdOf(now) !== profileId) return;
      if (!deps.credentials.isCurrentProfileCredential(profileId, token)) return;
      this.reauthenticate({ profileId, serverUrl: now.serverUrl, username: now.username, displayName: now.displayName });
    };
    // `false`: the stored token changed meanwhile (a sign-in elsewhere), so
    // the revoked one is no longer this account's.
    deps.profiles.markHubProfileRequiresReauth(profileId, true, token).then(
      (marked) => {
        if (marked) start();
      },
      () => start(),
    );
  }
}
