// @vitest-environment node
import { registerLiveQuickCreateDraft } from "#/features/nodeCreate/handBack";
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { LocalHubResult } from "#/features/localHub/client";
import { setLanguagePreference } from "#/i18n/translate";
import type { HubConfig } from "#/platform/hubConfig";
import { decideWindowRole } from "./roles";
import { SessionController, type SessionDeps } from "./session";

beforeAll(() => setLanguagePreference("zh"));

const A: HubConfig = { serverUrl: "https://a.example.com", token: "tok-a", profileId: "p-a", networkId: "n-1", username: "ada" };
const B: HubConfig = { serverUrl: "https://b.example.com", token: "tok-b", profileId: "p-b", networkId: "n-9", username: "bo" };
const LOCAL: HubConfig = { serverUrl: "http://127.0.0.1:9200", token: "tok-l", profileId: "local-workspace", networkId: "n-l" };

const flush = () => new Promise((r) => setTimeout(r, 0));

function fakes(query = "", inShell = true, overrides: Partial<SessionDeps> = {}) {
  let unauthorized: ((profileId: string) => void) | null = null;
  let persister: ((networkId: string, cfg: HubConfig) => unknown) | null = null;
  let stopHook: ((cfg: HubConfig) => void) | null = null;
  const calls: string[] = [];
  const stopped: string[] = [];
  const polls: Array<{ stop: ReturnType<typeof vi.fn> }> = [];
  const profiles = {
    saveConfig: vi.fn(async (cfg: HubConfig) => ({ ...cfg, profileId: cfg.profileId ?? "p-new" })),
    loadConfig: vi.fn(async (): Promise<HubConfig | null> => null),
    clearConfig: vi.fn(async () => {}),
    listHubProfiles: vi.fn(async () => ({ schema_version: 2, active_profile_id: null as string | null, profiles: [] as Array<{ profileId: string; serverUrl: string; requiresReauth?: boolean }> })),
    switchHubProfile: vi.fn(async (id: string) => ({ ...B, profileId: id })),
    loadHubProfile: vi.fn(async (id: string) => ({ ...B, profileId: id })),
    removeHubProfile: vi.fn(async (id: string) => void calls.push(`remove ${id}`)),
    markHubProfileRequiresReauth: vi.fn(async () => true),
    persistProfileNetworkId: vi.fn(async () => {}),
    sessionIdOf: (cfg: HubConfig | null | undefined) => cfg?.profileId,
  };
  const localHub = {
    localHubStatus: vi.fn(async (): Promise<LocalHubResult> => ({ state: "stopped" })),
    startLocalHub: vi.fn(async (): Promise<LocalHubResult> => ({ state: "running", session: LOCAL })),
    scanLocalDaemon: vi.fn(async () => ({ supported: true, profileExists: true, ravoCompatible: true, agentNodeCompatible: true })),
    installLocalDaemon: vi.fn(async () => ({ ok: true })),
  };
  const windows = {
    notifySessionChanged: vi.fn(async () => void calls.push("notify")),
    closeSettingsWindow: vi.fn(async () => void calls.push("close")),
    listenSessionChanged: vi.fn(() => () => {}),
    listenSettingsCategory: vi.fn(() => () => {}),
  };
  const onboarding = { record: vi.fn() };
  const deps: SessionDeps = {
    window: decideWindowRole(query, inShell),
    profiles,
    credentials: {
      onProfileUnauthorized: (l) => {
        unauthorized = l;
        return () => {};
      },
      clearProfileUnauthorized: vi.fn(),
      isCurrentProfileCredential: vi.fn(() => true),
    },
    localHub,
    fetchAuthMe: vi.fn(async () => ({})),
    prefetchStatus: vi.fn(),
    clearMemoryCaches: vi.fn(),
    forgetConversations: vi.fn(),
    stopScopeWork: (cfg) => {
      stopped.push(`${cfg.serverUrl} ${cfg.networkId}`);
      stopHook?.(cfg);
    },
    registerStopScopeHook: (hook) => {
      stopHook = hook;
      return () => {};
    },
    setNetworkIdPersister: (fn) => {
      persister = fn;
      return () => {};
    },
    windows,
    knownSettingsCategory: (v) => v,
    onboarding,
    clientOs: "linux",
    paint: vi.fn(async () => void calls.push("paint")),
    startPoll: vi.fn(() => {
      const poll = { stop: vi.fn() };
      polls.push(poll);
      return poll.stop;
    }),
    refreshHub: vi.fn(async () => ({ nodes: [] })),
    prepareAccount: vi.fn(async () => {}),
    applyStoredTheme: vi.fn(),
    warmResume: new Map(),
    log: vi.fn(),
    ...overrides,
  };
  const session = new SessionController(deps);
  session.start();
  return {
    session,
    deps,
    profiles,
    localHub,
    windows,
    onboarding,
    calls,
    stopped,
    polls,
    unauthorized: (id: string) => unauthorized!(id),
    persist: (networkId: string, cfg: HubConfig) => persister!(networkId, cfg),
  };
}

async function signedIn(query = "", inShell = true, account: HubConfig = A) {
  const f = fakes(query, inShell);
  f.profiles.loadConfig.mockResolvedValue({ ...account });
  await f.session.restore();
  return f;
}

describe("restoring the session", () => {
  it("ends exactly once, however often it is asked for", async () => {
    const f = fakes();
    const seen: boolean[] = [];
    f.session.subscribe(() => seen.push(f.session.getSnapshot().restoring));
    await Promise.all([f.session.restore(), f.session.restore()]);
    await f.session.restore();
    expect(f.profiles.loadConfig).toHaveBeenCalledTimes(1);
    expect(seen.filter((r) => !r)).toHaveLength(1);
    expect(f.session.getSnapshot()).toMatchObject({ restoring: false, account: null, newUser: true, screen: { name: "login" } });
  });

  it("ends on a failure too, on the sign-in screen, logged", async () => {
    const f = fakes();
    f.profiles.loadConfig.mockRejectedValue(new Error("registry unreadable"));
    await f.session.restore();
    expect(f.session.getSnapshot()).toMatchObject({ restoring: false, account: null, screen: { name: "login" } });
    expect(f.deps.log).toHaveBeenCalledWith("Failed to restore desktop session", expect.any(Error));
  });

  it("a chat window whose profile cannot be loaded falls back to the active account", async () => {
    const f = fakes("chat=ada&profile=p-gone");
    f.profiles.loadHubProfile.mockRejectedValue("saved profile is invalid");
    f.profiles.loadConfig.mockResolvedValue(A);
    await f.session.restore();
    expect(f.session.getSnapshot()).toMatchObject({ account: A, screen: { name: "chat", alias: "ada" }, newUser: false });
  });

  it("the local workspace restores only with the session the started Hub answered", async () => {
    const f = fakes();
    f.profiles.loadConfig.mockResolvedValue({ ...LOCAL, token: "stale" });
    await f.session.restore();
    expect(f.localHub.startLocalHub).toHaveBeenCalledTimes(1);
    expect(f.session.getSnapshot().account).toEqual(LOCAL);
  });

  it.each<[LocalHubResult, string]>([
    [{ state: "error", session: null, error: "port 9200 in use" }, "port 9200 in use"],
    [{ state: "stopped", session: null }, "本地工作区启动后没有返回会话"],
  ])("a local Hub answering %o leaves no account", async (answer) => {
    const f = fakes();
    f.profiles.loadConfig.mockResolvedValue(LOCAL);
    f.localHub.startLocalHub.mockResolvedValue(answer);
    await f.session.restore();
    expect(f.session.getSnapshot()).toMatchObject({ restoring: false, account: null });
  });
});

describe("account operations", () => {
  it("a failing sign-out keeps the account and the screen and reaches the caller", async () => {
    const f = await signedIn();
    f.session.setScreen({ name: "logs" });
    f.profiles.removeHubProfile.mockRejectedValue("remove refused");
    await expect(f.session.signOut()).rejects.toBe("remove refused");
    expect(f.session.getSnapshot()).toMatchObject({ account: A, screen: { name: "logs" } });
  });

  it("signing out of the last account in the settings window announces it before closing itself", async () => {
    const f = await signedIn("settings=1");
    f.profiles.loadConfig.mockResolvedValue(null);
    await f.session.signOut();
    expect(f.calls).toEqual(["remove p-a", "notify", "close"]);
    expect(f.session.getSnapshot()).toMatchObject({ account: null, screen: { name: "login" } });
  });

  it("a workspace window switches by loading the profile, never by moving the active one", async () => {
    const f = await signedIn("workspace=p-a");
    await f.session.switchAccount("p-b");
    expect(f.profiles.loadHubProfile).toHaveBeenCalledWith("p-b");
    expect(f.profiles.switchHubProfile).not.toHaveBeenCalled();
    expect(f.session.getSnapshot()).toMatchObject({ account: { profileId: "p-b" }, screen: { name: "agents" } });
  });

  it("the main window's switch moves the active profile; an edit keeps the screen", async () => {
    const f = await signedIn();
    f.session.setScreen({ name: "logs" });
    await f.session.accountEdited("p-a");
    expect(f.profiles.switchHubProfile).toHaveBeenCalledWith("p-a");
    expect(f.session.getSnapshot().screen).toEqual({ name: "logs" });
    await f.session.switchAccount("p-b");
    expect(f.session.getSnapshot().screen).toEqual({ name: "agents" });
  });

  it.each<[LocalHubResult, string]>([
    [{ state: "error", session: null, error: "hub binary missing" }, "hub binary missing"],
    [{ state: "stopped", session: null }, "本地工作区启动后没有返回会话(状态:stopped)"],
  ])("switching to the local workspace whose start answers %o fails with its text", async (answer, text) => {
    const f = await signedIn();
    f.localHub.startLocalHub.mockResolvedValue(answer);
    await expect(f.session.switchAccount("local-workspace")).rejects.toThrow(text);
    expect(f.profiles.switchHubProfile).not.toHaveBeenCalled();
    expect(f.session.getSnapshot().account).toEqual(A);
  });

  it("a re-authenticating sign-in saves under the profile's id and display name and clears its flag", async () => {
    const f = await signedIn();
    f.session.reauthenticate({ profileId: "p-a", serverUrl: A.serverUrl, username: "ada", displayName: "Ada L." });
    expect(f.session.getSnapshot()).toMatchObject({ screen: { name: "login" }, reauthProfile: { profileId: "p-a" } });
    await f.session.signIn({ serverUrl: A.serverUrl, token: "tok-new", username: "ada" });
    expect(f.profiles.saveConfig).toHaveBeenCalledWith({ serverUrl: A.serverUrl, token: "tok-new", username: "ada", profileId: "p-a", displayName: "Ada L." });
    expect(f.deps.credentials.clearProfileUnauthorized).toHaveBeenCalledWith("p-a");
    expect(f.session.getSnapshot()).toMatchObject({ reauthProfile: null, account: { token: "tok-new" }, screen: { name: "agents" } });
  });

  it("signed in again from quick creation, the user is back there with what was typed; another sign-in lands as usual", async () => {
    const f = await signedIn();
    f.session.setScreen({ name: "quickCreate", draft: { daemon_node_id: "d-1" } });
    const stop = registerLiveQuickCreateDraft(() => ({ daemon_node_id: "d-2", name: "发布助手", workdir: "/srv/a" }));
    f.session.reauthenticate({ profileId: "p-a", serverUrl: A.serverUrl, username: "ada" });
    stop();
    expect(f.session.getSnapshot().screen).toEqual({ name: "login", fromQuickCreate: { daemon_node_id: "d-2", name: "发布助手", workdir: "/srv/a" } });
    await f.session.signIn({ serverUrl: A.serverUrl, token: "tok-new", username: "ada" });
    expect(f.session.getSnapshot().screen).toEqual({ name: "quickCreate", draft: { daemon_node_id: "d-2", name: "发布助手", workdir: "/srv/a" } });

    // From elsewhere the sign-in keeps its usual landing.
    f.session.setScreen({ name: "tasks" });
    f.session.reauthenticate({ profileId: "p-a", serverUrl: A.serverUrl, username: "ada" });
    expect(f.session.getSnapshot().screen).toEqual({ name: "login" });
    await f.session.signIn({ serverUrl: A.serverUrl, token: "tok-3", username: "ada" });
    expect(f.session.getSnapshot().screen).toEqual({ name: "agents" });
  });

  it("cancelling re-authentication switches to the first other usable account, or says there is none", async () => {
    const f = await signedIn();
    f.session.reauthenticate({ profileId: "p-a", serverUrl: A.serverUrl });
    f.profiles.listHubProfiles.mockResolvedValue({
      schema_version: 2,
      active_profile_id: "p-a",
      profiles: [
        { profileId: "p-a", serverUrl: A.serverUrl },
        { profileId: "p-x", serverUrl: B.serverUrl, requiresReauth: true },
      ],
    });
    await expect(f.session.cancelReauth()).rejects.toThrow("没有其他可用账号，请重新验证当前账号");
    expect(f.session.getSnapshot().reauthProfile).toMatchObject({ profileId: "p-a" });
    f.profiles.listHubProfiles.mockResolvedValue({
      schema_version: 2,
      active_profile_id: "p-a",
      profiles: [
        { profileId: "p-a", serverUrl: A.serverUrl },
        { profileId: "p-x", serverUrl: B.serverUrl, requiresReauth: true },
        { profileId: "p-b", serverUrl: B.serverUrl },
      ],
    });
    await f.session.cancelReauth();
    expect(f.profiles.switchHubProfile).toHaveBeenCalledWith("p-b");
    expect(f.session.getSnapshot()).toMatchObject({ reauthProfile: null, account: { profileId: "p-b" }, screen: { name: "agents" } });
  });
});

describe("a revoked credential", () => {
  it("re-authenticates the active account when the marking is accepted", async () => {
    const f = await signedIn();
    f.unauthorized("p-a");
    await flush();
    expect(f.profiles.markHubProfileRequiresReauth).toHaveBeenCalledWith("p-a", true, "tok-a");
    expect(f.session.getSnapshot()).toMatchObject({ screen: { name: "login" }, reauthProfile: { profileId: "p-a", serverUrl: A.serverUrl } });
  });

  it("a marking answering false (the stored token changed) starts nothing", async () => {
    const f = await signedIn();
    f.profiles.markHubProfileRequiresReauth.mockResolvedValue(false);
    f.unauthorized("p-a");
    await flush();
    expect(f.session.getSnapshot()).toMatchObject({ screen: { name: "agents" }, reauthProfile: null });
  });

  it("another profile's report, or a token no longer current, changes nothing", async () => {
    const f = await signedIn();
    f.unauthorized("p-other");
    await flush();
    expect(f.profiles.markHubProfileRequiresReauth).not.toHaveBeenCalled();
    vi.mocked(f.deps.credentials.isCurrentProfileCredential).mockReturnValue(false);
    f.unauthorized("p-a");
    await flush();
    expect(f.session.getSnapshot()).toMatchObject({ screen: { name: "agents" }, reauthProfile: null });
  });
});

describe("the network persister", () => {
  it("moves the active account only when server and token match", async () => {
    const f = await signedIn();
    await f.persist("n-2", { ...A, token: "another-token" });
    expect(f.session.getSnapshot().account?.networkId).toBe("n-1");
    await f.persist("n-2", { ...A, serverUrl: "https://elsewhere.example.com" });
    expect(f.session.getSnapshot().account?.networkId).toBe("n-1");
    expect(f.profiles.persistProfileNetworkId).toHaveBeenCalledTimes(2);
    await f.persist("n-2", { ...A });
    expect(f.session.getSnapshot().account?.networkId).toBe("n-2");
  });

  it("stops the previous network's work once, and the refresh follows the account", async () => {
    const f = await signedIn();
    expect(f.polls).toHaveLength(1);
    await f.persist("n-2", { ...A });
    expect(f.stopped).toEqual([`${A.serverUrl} n-1`]);
    expect(f.polls[0].stop).toHaveBeenCalled();
    expect(f.polls).toHaveLength(2);
    expect(f.polls[1].stop).not.toHaveBeenCalled();
  });

  it("an account whose own network differs from both has that one stopped too", async () => {
    const f = await signedIn("", true, { ...A, networkId: "n-own" });
    await f.persist("n-2", { ...A, networkId: "n-1" });
    expect(f.stopped).toEqual([`${A.serverUrl} n-1`, `${A.serverUrl} n-own`]);
  });

  it("a persisting failure does not keep the account off the new network", async () => {
    const f = await signedIn();
    f.profiles.persistProfileNetworkId.mockRejectedValue(new Error("disk full"));
    await f.persist("n-2", { ...A });
    expect(f.session.getSnapshot().account?.networkId).toBe("n-2");
  });
});

describe("the local workspace from the first-run screen", () => {
  function stagesOf(f: ReturnType<typeof fakes>) {
    const stages: string[] = [];
    f.session.subscribe(() => {
      const stage = f.session.getSnapshot().firstRun.stage;
      if (stage && stages.at(-1) !== stage) stages.push(stage);
    });
    return stages;
  }

  it("a ready daemon lands on the agents list, the stage painted before the blocking start", async () => {
    const f = fakes();
    await f.session.restore();
    const stages = stagesOf(f);
    f.localHub.startLocalHub.mockImplementation(async () => {
      f.calls.push("start");
      return { state: "running", session: LOCAL };
    });
    await f.session.startLocalWorkspace();
    expect(stages).toEqual(["preparing", "starting"]);
    expect(f.calls).toEqual(["paint", "start"]);
    expect(f.onboarding.record).toHaveBeenCalledWith({ stage: "runtime_ready", outcome: "ok", os: "linux" });
    expect(f.session.getSnapshot()).toMatchObject({ account: LOCAL, screen: { name: "agents" }, daemonFailure: null, firstRun: { busy: false, stage: null, error: "" } });
    expect(f.deps.prefetchStatus).toHaveBeenCalledWith(LOCAL);
  });

  it("a migration shows its stage; a failed installation lands on the picker with its record", async () => {
    const f = fakes();
    await f.session.restore();
    const stages = stagesOf(f);
    f.localHub.localHubStatus.mockResolvedValue({ state: "stopped", requiresMigration: true });
    f.localHub.scanLocalDaemon.mockResolvedValue({ supported: true, profileExists: false, ravoCompatible: false, agentNodeCompatible: false });
    f.localHub.installLocalDaemon.mockResolvedValue({ ok: false, steps: [{ name: "node", ok: false, output: "\nconnect ETIMEDOUT 127.0.0.1:9\n" }] } as never);
    await f.session.startLocalWorkspace();
    expect(stages).toEqual(["preparing", "migrating", "daemon"]);
    expect(f.session.getSnapshot()).toMatchObject({
      account: LOCAL,
      screen: { name: "picker" },
      daemonFailure: { phase: "install", timedOut: true, summary: "本机服务安装超时：node：connect ETIMEDOUT 127.0.0.1:9" },
    });
    expect(f.onboarding.record).toHaveBeenCalledWith({ stage: "runtime_ready", outcome: "failed", os: "linux" });
  });

  it("a thrown scan lands on the picker with a scan failure", async () => {
    const f = fakes();
    f.localHub.scanLocalDaemon.mockRejectedValue("scan crashed");
    await f.session.startLocalWorkspace();
    expect(f.localHub.installLocalDaemon).not.toHaveBeenCalled();
    expect(f.session.getSnapshot()).toMatchObject({ screen: { name: "picker" }, daemonFailure: { phase: "scan", summary: "本机环境检测失败：scan crashed" } });
  });

  it.each<[LocalHubResult, string]>([
    [{ state: "error", session: null, error: "Failed to connect to 127.0.0.1 port 9200" }, "Failed to connect to 127.0.0.1 port 9200"],
    [{ state: "stopped", session: null }, "本地工作区启动后没有返回会话"],
  ])("a start answering %o stays on the first-run screen with the text", async (answer, text) => {
    const f = fakes();
    f.localHub.startLocalHub.mockResolvedValue(answer);
    await f.session.startLocalWorkspace();
    expect(f.session.getSnapshot()).toMatchObject({ account: null, firstRun: { busy: false, stage: null, error: text } });
    expect(f.localHub.scanLocalDaemon).not.toHaveBeenCalled();
  });
});
