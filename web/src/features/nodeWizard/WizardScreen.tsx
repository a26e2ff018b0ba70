// The five-step node creation wizard on one chosen daemon: name, AI runtime,
// model, parameters and a confirmation, then the creation and its wait until
// the node is online.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { OpenCodeV2ProviderPanel } from "#/features/opencodeV2Provider/OpenCodeV2ProviderPanel";
import { evaluateCodexInstallEligibility, evaluateOperatorInstallAuth } from "#/features/nodeCreate/installRights";
import { useCodexInstall } from "#/features/nodeCreate/useCodexInstall";
import { useAuthMe } from "#/hub/account/useAuthMe";
import { fetchHubNodes, type HubNode } from "#/hub/nodes/cache";
import { filterOpenCodeV2Nodes } from "#/hub/opencodeV2Provider";
import { CollectApiKeyForm } from "#/features/daemon/CollectApiKeyForm";
import { collectableSources } from "#/features/daemon/providerSnapshot";
import { useManagedSnapshot } from "#/features/daemon/useManagedSnapshot";
import { Modal } from "#/ui/Modal";
import { ensureCodexWizardHubProviderBinding, type DaemonProviderReference } from "./codexBinding";
import { ManagedCodexCard, type ManagedRead } from "./ManagedCodexCard";
import { EMPTY_MANAGED_SELECTION, managedReference, type ManagedSelection } from "./managedConfig";
import { SourceLauncher } from "./SourceLauncher";
import { entrySubtitle, launcherView, sourceMemory, sourceScopeKey, wizardSources, type SourceCheck } from "./sources";
import { UnavailableRuntimes } from "./UnavailableRuntimes";
import { CreateAwaiter } from "#/features/nodeCreate/createFlow";
import { daemonAlias, daemonId } from "#/features/nodeCreate/daemons";
import { checkWorkdir, joinWorkdir, loadedRomanizer, loadRomanizer, slugForName, type Romanize } from "#/features/nodeCreate/names";
import { useCreateDepartments } from "#/features/nodeCreate/useCreateDepartments";
import type { HubConfig } from "#/hub/config";
import { messageOf } from "#/hub/errors";
import { checkNodeName, normalizeNodeName } from "#/hub/nodeName";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { buildWindowsWizardGuidance, type HostSupervisor } from "#/hub/nodes/hostPlatform";
import { fetchCreateRequestStatus } from "#/hub/nodes/requests";
import { createNode } from "#/hub/nodeOps";
import { codexModelsOf, listProviders, openCodeV2PairsOf, type RuntimeProviders } from "#/hub/listProviders";
import { applyHubProviderToOpenCodeV2 } from "#/hub/opencodeV2Provider";
import type { HubProvider } from "#/hub/providers/records";
import { readHubProviderCatalogInfo } from "#/hub/providers/save";
import { fetchNodeStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { detectClientOs, normaliseOs, onboardingLog } from "#/platform/diagnostics/onboarding";
import { hostPlatformOf } from "#/hub/nodes/hostPlatform";
import { redactSecrets } from "#/platform/redact";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Notice, PillButton } from "#/ui/sectionBits";
import { CODEX_RUNTIMES, EMPTY_PROVIDER_FORM, codexSubmitGate, folderError, opencodeCreateError, presetsFor, providerFormIssue, type OpenCodeGeneration, type ProviderChoice, type ProviderForm } from "./checks";
import { hubProviderMode, hubProviderRows, verificationText } from "./hubProviders";
import { InvalidDaemonProviderError, WIZARD_AWAIT_TIMING, buildWizardSpec, shownWizardText, verdictFailureText, wizardRefusalText } from "./flow";
import { PERMISSION_MODES, partitionWizardRuntimes, runtimeDisplayLabel, startRuntime, unknownRuntimesOnly, wizardParamsFor, wizardRuntime, wizardRuntimeLabel, wizardSteps, WIZARD_RUNTIME_IDS, type WizardStep } from "./runtimes";
import { EMPTY_GIT_WORKTREE_FORM, firstWorktreeError, gitWorktreeErrorText, validateWorktreeForm, type GitWorktreeForm } from "./worktree";
import "./texts";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export type WizardRun =
  | { phase: "form" }
  | { phase: "creating"; text: string }
  | { phase: "awaiting"; text: string; verdict: string }
  | { phase: "done"; confirmed: boolean; text: string; alias: string; note?: string }
  | { phase: "error"; text: string };

export interface WizardScreenProps {
  cfg: HubConfig;
  daemonId: string;
  suggestedName?: string;
  // Back to the host choice.
  onHosts(): void;
  onOpenNode(alias: string): void;
  onOpenAgents(): void;
  onOpenHubProviders?(): void;
}

const inputStyle = () => {
  const c = theme.colors;
  return { padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13.5, width: "100%", boxSizing: "border-box" as const };
};

function Row({ label, children, testId }: { label: string; children: ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} style={{ display: "grid", gridTemplateColumns: "120px minmax(0,1fr)", gap: 10, fontSize: 13, alignItems: "baseline" }}>
      <span style={{ color: c.textSecondary }}>{label}</span>
      <span style={{ color: c.text, overflowWrap: "anywhere" }}>{children}</span>
    </div>
  );
}

export function WizardScreen({ cfg, daemonId: wantedId, suggestedName, onHosts, onOpenNode, onOpenAgents, onOpenHubProviders }: WizardScreenProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [daemons, setDaemons] = useState<HostSupervisor[] | null>(null);
  const [loadError, setLoadError] = useState("");
  const loads = useRef(0);
  // Numbered reads: only the newest may replace the list.
  const reload = useCallback(async (): Promise<boolean> => {
    const n = ++loads.current;
    const r = await fetchHostSupervisors(cfg);
    if (n !== loads.current) return false;
    if (r.ok) setDaemons(r.daemons);
    else setLoadError(r.error);
    return r.ok && r.daemons.some((d) => daemonId(d) === wantedId);
  }, [cfg, wantedId]);
  useEffect(() => {
    const n = ++loads.current;
    fetchHostSupervisors(cfg).then((r) => {
      if (n !== loads.current) return;
      if (r.ok) setDaemons(r.daemons);
      else setLoadError(r.error);
    });
  }, [cfg]);
  const daemon = daemons?.find((d) => daemonId(d) === wantedId) ?? null;

  if (!daemons) return <Shell>{loadError ? <Notice text={loadError} tone="error" testId="wizard-load-error" /> : null}</Shell>;
  if (!daemon) {
    return (
      <Shell>
        <Notice text={t("nodeWizard.noDaemon")} testId="wizard-no-daemon" />
        <PillButton label={t("nodeWizard.backToHosts")} onPress={onHosts} testId="wizard-hosts" />
      </Shell>
    );
  }
  const unknown = unknownRuntimesOnly(daemon);
  if (unknown) {
    return (
      <Shell>
        <section data-testid="wizard-app-too-old" style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 18, display: "flex", flexDirection: "column", gap: 8 }}>
          <strong style={{ whiteSpace: "pre", color: c.text }}>{t("nodeWizard.appTooOld.title")}</strong>
          <span style={{ color: c.text, fontSize: 13.5 }}>{t("nodeWizard.appTooOld.body", { alias: daemonAlias(daemon), runtimes: unknown.join(", "), ids: WIZARD_RUNTIME_IDS.join(", ") })}</span>
          <span style={{ color: c.textSecondary, fontSize: 13 }}>{t("nodeWizard.appTooOld.hint")}</span>
        </section>
        <PillButton label={t("nodeWizard.backToHosts")} onPress={onHosts} testId="wizard-hosts" />
      </Shell>
    );
  }
  return <WizardForm key={daemonId(daemon)} cfg={cfg} daemon={daemon} reload={reload} suggestedName={suggestedName} onHosts={onHosts} onOpenNode={onOpenNode} onOpenAgents={onOpenAgents} onOpenHubProviders={onOpenHubProviders} />;
}

function Shell({ children }: { children?: ReactNode }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div data-testid="node-wizard" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "22px 16px 40px", fontFamily: UI_FONT_FAMILY, display: "flex", justifyContent: "center" }}>
      <div style={{ width: "100%", maxWidth: 720, display: "flex", flexDirection: "column", gap: 14 }}>
        <h2 style={{ margin: 0, fontSize: 20, fontWeight: 650, color: c.text }}>{t("nodeWizard.title")}</h2>
        {children}
      </div>
    </div>
  );
}

function WizardForm({ cfg, daemon, reload, suggestedName, onHosts, onOpenNode, onOpenAgents, onOpenHubProviders }: Omit<WizardScreenProps, "daemonId"> & { daemon: HostSupervisor; reload(): Promise<boolean> }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const first = useMemo(() => startRuntime(daemon), [daemon]);
  const [step, setStep] = useState<WizardStep>("name");
  const [name, setName] = useState(suggestedName ?? "");
  const [folder, setFolder] = useState<string | null>(null);
  const [folderOpen, setFolderOpen] = useState(false);
  const [runtime, setRuntime] = useState(first);
  const [query, setQuery] = useState("");
  const [altOpen, setAltOpen] = useState(false);
  const [generation, setGeneration] = useState<OpenCodeGeneration>("v1");
  const [consent, setConsent] = useState(false);
  const [model, setModel] = useState(wizardRuntime(first)?.models[0] ?? "");
  const [modelQuery, setModelQuery] = useState("");
  const [autoExec, setAutoExec] = useState(true);
  const [provider, setProvider] = useState<ProviderForm>(EMPTY_PROVIDER_FORM);
  const [clearedNote, setClearedNote] = useState(false);
  const [permissionMode, setPermissionMode] = useState<string>("default");
  const [maxTurns, setMaxTurns] = useState("");
  const [budget, setBudget] = useState("");
  const [workdir, setWorkdir] = useState<string | null>(null);
  const [workdirOpen, setWorkdirOpen] = useState(false);
  const [worktree, setWorktree] = useState<GitWorktreeForm>(EMPTY_GIT_WORKTREE_FORM);
  const [worktreeAdvanced, setWorktreeAdvanced] = useState(false);
  const [deptOpen, setDeptOpen] = useState(false);
  const departments = useCreateDepartments(cfg);
  const [pickedDept, setPickedDept] = useState<string | null | undefined>(undefined);
  const departmentId = pickedDept === undefined ? departments.defaultId : pickedDept;
  const [demoNote, setDemoNote] = useState("");
  const [run, setRun] = useState<WizardRun>({ phase: "form" });
  // The network's Hub providers; a failed read only leaves the picker empty.
  const [hubProviders, setHubProviders] = useState<HubProvider[] | null>(null);
  const [hubPick, setHubPick] = useState<string | null>(null);
  // The daemon-managed Codex configuration the node may start with.
  const [managed, setManaged] = useState(false);
  const [managedSel, setManagedSel] = useState<ManagedSelection>(EMPTY_MANAGED_SELECTION);
  const [collectNote, setCollectNote] = useState<"" | "collected" | "unconfirmed">("");
  // Read only in the managed mode: the daemon's snapshot as its own page reads it.
  const managedSnapshot = useManagedSnapshot(cfg, managed ? daemonId(daemon) : "", daemon.online === false);
  const managedView = managedSnapshot.view;
  const managedRead: ManagedRead =
    managedView.kind === "ready" ? { state: "ready", snapshot: managedView.snapshot } : managedView.kind === "loading" ? { state: "loading" } : managedView.kind === "noScope" ? { state: "idle" } : { state: "failed" };
  const managedRef: DaemonProviderReference | null = managed && managedRead.state === "ready" ? managedReference(managedRead.snapshot, managedSel) : null;
  // The network's nodes, read once for the sources of this machine and its
  // OpenCode V2 nodes; numbered, so only the newest read applies.
  const scopeKey = sourceScopeKey({ serverUrl: cfg.serverUrl, token: cfg.token, networkId: cfg.networkId, daemonId: daemonId(daemon) });
  const [nodesRead, setNodesRead] = useState<HubNode[] | "checking" | "failed">(() => sourceMemory(scopeKey).nodes ?? "checking");
  const nodeReads = useRef(0);
  const fetchNodes = useCallback(async (): Promise<HubNode[] | "failed"> => {
    const n = ++nodeReads.current;
    const got = await fetchHubNodes(cfg, { light: true }).then(
      (body) => (Array.isArray(body?.nodes) ? (body.nodes as HubNode[]) : ("failed" as const)),
      () => "failed" as const,
    );
    if (n === nodeReads.current) {
      setNodesRead(got);
      if (got !== "failed") sourceMemory(scopeKey).nodes = got;
    }
    return got;
  }, [cfg, scopeKey]);
  const readNodes = useCallback(() => {
    setNodesRead("checking");
    return fetchNodes();
  }, [fetchNodes]);
  useEffect(() => {
    void fetchNodes();
  }, [fetchNodes]);
  const [sourceOpen, setSourceOpen] = useState(false);
  const [hostProviderNode, setHostProviderNode] = useState<HubNode | null>(null);
  const [listTurn, setListTurn] = useState(0);
  const me = useAuthMe(cfg);
  const install = useCodexInstall(cfg, daemonId(daemon), () => void reload());
  useEffect(() => {
    const abort = new AbortController();
    readHubProviderCatalogInfo(cfg, abort.signal).then(
      (catalog) => !abort.signal.aborted && setHubProviders(catalog?.providers ?? []),
      () => !abort.signal.aborted && setHubProviders([]),
    );
    return () => abort.abort();
  }, [cfg]);
  // What the Hub lists as configured for this network's runtimes; a failed read shows nothing.
  const [listed, setListed] = useState<RuntimeProviders[]>([]);
  useEffect(() => {
    let live = true;
    listProviders(cfg).then(
      (r) => live && r.kind === "ok" && setListed(r.runtimes),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [cfg, listTurn]);
  const awaiter = useRef<CreateAwaiter | null>(null);
  useEffect(() => () => awaiter.current?.cancel(), []);

  const [spell, setSpell] = useState<Romanize | null>(loadedRomanizer);
  useEffect(() => {
    if (!spell && /[^ -~]/.test(name)) void loadRomanizer().then((r) => setSpell(() => r));
  }, [name, spell]);

  const alias = daemonAlias(daemon);
  const hostname = text(daemon.hostname);
  const root = text(daemon.default_workdir_root);
  const v2 = runtime === "opencode-cli" && generation === "v2";
  const steps = wizardSteps(runtime, v2);
  const at = Math.max(0, steps.indexOf(step));
  const slug = useMemo(() => slugForName(name, spell), [name, spell]);
  const shownFolder = folder ?? slug;
  const autoWorkdir = root ? joinWorkdir(root, shownFolder) : "";
  const effectiveWorkdir = workdir !== null ? workdir : autoWorkdir;
  const nameError = checkNodeName(name);
  const folderIssue = root && folder !== null ? folderError(folder) : null;
  const installing = install.entry.phase === "installing" || install.entry.phase === "verifying" || install.entry.phase === "rechecking";
  const installPending = installing || install.entry.phase === "unconfirmed";
  const auth = evaluateOperatorInstallAuth(me, cfg.networkId);
  const codexReadiness = partitionWizardRuntimes(daemon).unavailable.find((u) => u.id === "codex-app-server");
  const eligibility = evaluateCodexInstallEligibility({
    daemon,
    state: codexReadiness ? (codexReadiness.reason === t("nodeWizard.unavailable.unsupported") ? "unsupported" : codexReadiness.readiness.state) : "",
    auth,
    installing,
  });
  const lists = partitionWizardRuntimes(daemon, { query, codexInstallPending: installPending, installable: (id) => id === "codex-app-server" && eligibility.installable });
  const chosenAvailable = lists.available.some((g) => g.primary.id === runtime || g.alternatives.some((a) => a.id === runtime)) || partitionWizardRuntimes(daemon).available.some((g) => g.primary.id === runtime || g.alternatives.some((a) => a.id === runtime));
  const providerIssue = CODEX_RUNTIMES.includes(runtime) ? providerFormIssue(provider) : null;
  const ocError = opencodeCreateError({ runtime, generation, consent, model });
  const workdirError = workdir !== null && workdir.trim() ? checkWorkdir(workdir, root || undefined) : null;
  const worktreeErrors = validateWorktreeForm(worktree, effectiveWorkdir);
  const typedKey = provider.apiKey;
  const shown = (s: string) => shownWizardText(redactSecrets(s), typedKey);
  const windows = buildWindowsWizardGuidance(daemon, { selectedRuntimeId: runtime });
  const hubMode = hubProviderMode(runtime, v2);
  const pickerMode = hubMode !== null;
  const rows = hubProviders ? hubProviderRows(hubProviders, runtime, v2) : [];
  const picked = rows.find((r) => r.provider.id === hubPick) ?? null;
  const check: SourceCheck | "checking" | "failed" = Array.isArray(nodesRead) ? wizardSources(nodesRead, { daemonId: daemonId(daemon), hostname }, sourceMemory(scopeKey)) : nodesRead;
  const sourceView = launcherView(check);
  const v2Nodes = Array.isArray(nodesRead) ? filterOpenCodeV2Nodes(nodesRead, daemonId(daemon)).slice(0, 4) : [];
  // The models the runtime's machine has configured, as this runtime names them.
  const machineModels = (() => {
    const entry = listed.find((r) => r.runtime === runtime || (runtime === "opencode-cli" && r.runtime === (v2 ? "opencode-v2" : "opencode")));
    if (!entry) return [];
    const models = entry.providers.flatMap((p) => (v2 ? openCodeV2PairsOf(p) : CODEX_RUNTIMES.includes(runtime) ? codexModelsOf(p) : p.models));
    return [...new Set(models)].slice(0, 64);
  })();



  const canNext =
    step === "name"
      ? !nameError && !folderIssue
      : step === "runtime"
        ? chosenAvailable && !(runtime === "opencode-cli" && generation === "v2" && !consent) && !providerIssue && !(managed && !managedRef)
        : step === "model"
          ? !ocError
          : true;
  const canCreate = !nameError && chosenAvailable && !ocError && !workdirError && !(managed && !managedRef);
  const busy = run.phase === "creating" || run.phase === "awaiting";

  const chooseRuntime = (id: string) => {
    if (id === runtime) return;
    const before = wizardRuntime(runtime);
    const after = wizardRuntime(id);
    if ((before?.alternativeOf ?? runtime) !== (after?.alternativeOf ?? id)) setAltOpen(false);
    setRuntime(id);
    setHubPick(null);
    setManaged(false);
    setManagedSel(EMPTY_MANAGED_SELECTION);
    setGeneration("v1");
    setConsent(false);
    setModel(after?.models[0] ?? "");
    const samePresets = presetsFor(runtime).length === presetsFor(id).length;
    const holds = provider.choice !== "none" || !!provider.baseUrl || !!provider.model || !!provider.apiKey;
    if (!samePresets && holds) {
      setProvider(EMPTY_PROVIDER_FORM);
      setClearedNote(true);
    } else setClearedNote(false);
  };

  const submit = useCallback(async () => {
    if (busy) return;
    const firstError = firstWorktreeError(worktreeErrors);
    if (worktree.enabled && firstError) return setRun({ phase: "error", text: gitWorktreeErrorText(firstError) });
    const gate = codexSubmitGate(runtime, provider);
    if (!gate.ok) return setRun({ phase: "error", text: shown(gate.text) });
    // A Hub provider for Codex reaches the daemon before the node exists.
    let daemonProvider: DaemonProviderReference | null = managed ? managedRef : null;
    if (managed && !managedRef) return;
    if (hubMode === "codex_daemon_bind" && picked && !managed) {
      const label = picked.provider.label;
      setRun({ phase: "creating", text: t("nodeWizard.hub.binding", { label }) });
      const bound = await ensureCodexWizardHubProviderBinding(cfg, picked.provider, daemonId(daemon), model, picked.model);
      if (!bound.ok) return setRun({ phase: "error", text: shown(t("nodeWizard.hub.bindFailed", { label, error: bound.error })) });
      daemonProvider = bound.reference;
    }
    let spec: Record<string, unknown>;
    try {
      spec = buildWizardSpec({
      name,
      runtime,
      model: CODEX_RUNTIMES.includes(runtime) ? model : model || (wizardRuntime(runtime)?.models[0] ?? ""),
      suggestedModels: wizardRuntime(runtime)?.models ?? [],
      permissionMode,
      maxTurns,
      budget,
      generation,
      consent,
      codexAutoExec: autoExec,
      // Only a directory the user changed is sent; else the daemon picks one.
      workdir: workdir !== null || folder !== null ? effectiveWorkdir : "",
      worktree,
      daemonProvider,
    });
    } catch (error) {
      if (error instanceof InvalidDaemonProviderError) return setRun({ phase: "error", text: t("nodeWizard.state.failed", { text: error.message }) });
      throw error;
    }
    const nodeName = normalizeNodeName(name);
    // The daemon's system when it reports one, else this client's.
    const os = hostPlatformOf(daemon) ? normaliseOs(hostPlatformOf(daemon)) : detectClientOs(undefined);
    const noteCreated = (outcome: "ok" | "failed" | "offline") => onboardingLog.record({ stage: "node_created", outcome, os, runtime });
    onboardingLog.recordOnce(`runtime_ready|${daemonId(daemon)}|${runtime}`, { stage: "runtime_ready", outcome: "ok", os, runtime });
    setRun({ phase: "creating", text: t("nodeWizard.state.creating") });
    let reply;
    try {
      reply = await createNode(cfg, { daemon_node_id: daemonId(daemon), node_spec: spec, ...(departmentId ? { department_id: departmentId } : {}) });
    } catch (error) {
      noteCreated("offline");
      return setRun({ phase: "error", text: shown(t("nodeWizard.state.unconfirmed", { error: messageOf(error) })) });
    }
    noteCreated(reply.ok ? "ok" : reply.unconfirmed ? "offline" : "failed");
    if (!reply.ok) {
      const textOut = reply.unconfirmed ? t("nodeWizard.state.unconfirmed", { error: reply.error }) : t("nodeWizard.state.failed", { text: wizardRefusalText(reply.error) });
      return setRun({ phase: "error", text: shown(textOut) });
    }
    const requestId = typeof reply.request_id === "string" ? reply.request_id : "";
    setRun({ phase: "awaiting", text: t("nodeWizard.state.confirming", { name: nodeName }), verdict: t("nodeWizard.state.awaiting") });
    const waiting = new CreateAwaiter(
      { requestId, name: nodeName, runtime, launchVerification: v2 },
      {
        readRequest: () => fetchCreateRequestStatus(cfg, requestId),
        readSessions: async () => (await fetchNodeStatus(cfg, nodeName)).sessions ?? [],
        sleep,
        now: Date.now,
        onStatus: (verdict) => setRun({ phase: "awaiting", text: t("nodeWizard.state.confirming", { name: nodeName }), verdict: shown(verdict) }),
      },
      WIZARD_AWAIT_TIMING,
    );
    awaiter.current = waiting;
    const result = await waiting.run();
    const online = t("nodeWizard.state.online", { name: nodeName });
    if (result.kind === "confirmed" && picked && hubMode === "post_create_apply_hub_provider") {
      // Remembered until now: the provider goes to the node it was picked for.
      const label = picked.provider.label;
      setRun({ phase: "awaiting", text: online, verdict: t("nodeWizard.hub.applying", { label }) });
      const status = await fetchCreateRequestStatus(cfg, requestId).catch(() => null);
      const child = typeof status?.child_node_id === "string" ? status.child_node_id : "";
      const applied = child ? await applyHubProviderToOpenCodeV2(cfg, child, { hubProviderId: picked.provider.id, model: model.trim() || picked.model || undefined }).catch((e: unknown) => ({ ok: false as const, error: messageOf(e) })) : { ok: false as const, error: "child_node_id" };
      const note = applied.ok ? t("nodeWizard.hub.applied", { label }) : shown(t("nodeWizard.hub.applyFailed", { label, error: applied.error }));
      setRun({ phase: "done", confirmed: true, text: online, alias: nodeName, note });
    } else if (result.kind === "confirmed") setRun({ phase: "done", confirmed: true, text: online, alias: nodeName });
    else if (result.kind === "failed") setRun({ phase: "error", text: shown(verdictFailureText(result.text)) });
    else if (result.kind === "timeout") setRun({ phase: "done", confirmed: false, text: shown(result.text), alias: nodeName });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the form's current values are read at the press
  }, [busy, worktreeErrors, worktree, runtime, provider, name, model, picked, hubMode, managed, managedRef, permissionMode, maxTurns, budget, generation, consent, autoExec, workdir, folder, effectiveWorkdir, cfg, daemon, departmentId, v2, t]);

  const go = (delta: number) => {
    const next = steps[at + delta];
    if (next) setStep(next);
    else if (delta < 0) onHosts();
  };

  const stepper = (
    <ol data-testid="wizard-stepper" style={{ display: "flex", gap: 6, listStyle: "none", margin: 0, padding: 0, flexWrap: "wrap" }}>
      {steps.map((s, i) => {
        const state = i < at ? "done" : i === at ? "current" : "upcoming";
        return (
          <li
            key={s}
            data-step={s}
            data-state={state}
            aria-label={t("nodeWizard.stepAria", { n: i + 1, title: t(`nodeWizard.step.${s}`), state: state === "upcoming" ? "" : t(`nodeWizard.stepAria.${state}`) })}
            style={{ padding: "4px 10px", borderRadius: 999, fontSize: 12.5, border: `1px solid ${state === "current" ? c.accent : c.border}`, color: state === "upcoming" ? c.textMuted : c.text, background: state === "current" ? c.card : "transparent" }}
          >
            {`${i + 1} ${t(`nodeWizard.step.${s}`)}${state === "done" ? " ✓" : ""}`}
          </li>
        );
      })}
    </ol>
  );

  const stepBody = (() => {
    if (step === "name" && sourceOpen) {
      const recheck = async () => {
        const got = await readNodes();
        return launcherView(got === "failed" ? "failed" : wizardSources(got, { daemonId: daemonId(daemon), hostname }, sourceMemory(scopeKey)));
      };
      return <SourceLauncher cfg={cfg} scopeKey={scopeKey} view={sourceView} onRecheck={recheck} onBack={() => setSourceOpen(false)} onOpenNode={onOpenNode} />;
    }
    if (step === "name") {
      return (
        <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
          <label style={{ fontSize: 13, color: c.textSecondary }} htmlFor="wizard-name">
            {t("nodeWizard.name.label")}
          </label>
          <input id="wizard-name" data-testid="wizard-name" value={name} placeholder={t("nodeWizard.name.placeholder")} onChange={(e) => setName(e.target.value)} style={inputStyle()} />
          {name && nameError ? <span data-testid="wizard-name-error" style={{ color: c.failed, fontSize: 12.5 }}>{nameError}</span> : null}
          {root ? (
            <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              <span style={{ fontSize: 12.5, color: c.textSecondary }}>
                <span data-testid="wizard-folder">{t("nodeWizard.folder.line", { slug: shownFolder })}</span>{" "}
                <button type="button" data-testid="wizard-folder-toggle" onClick={() => setFolderOpen((v) => !v)} style={{ border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
                  {folderOpen ? t("nodeWizard.folder.collapse") : t("nodeWizard.folder.edit")}
                </button>
              </span>
              {folderOpen ? (
                <>
                  <input data-testid="wizard-folder-input" value={folder ?? slug} onChange={(e) => setFolder(e.target.value)} style={inputStyle()} />
                  <span style={{ fontSize: 12, color: folderIssue ? c.failed : c.textMuted }} data-testid="wizard-folder-hint">
                    {folderIssue ?? t("nodeWizard.folder.hint")}
                  </span>
                </>
              ) : null}
            </div>
          ) : null}
          <button
            type="button"
            data-testid="wizard-source-entry"
            data-view={sourceView.kind}
            onClick={() => {
              // After a failed check the press checks again.
              if (sourceView.kind === "failed") void readNodes();
              setSourceOpen(true);
            }}
            style={{ marginTop: 6, textAlign: "left", display: "flex", flexDirection: "column", gap: 2, padding: "10px 12px", borderRadius: 10, border: `1px dashed ${c.border}`, background: "transparent", color: c.text, cursor: "pointer", fontFamily: UI_FONT_FAMILY }}
          >
            <span style={{ fontSize: 13.5 }}>{t("nodeWizard.source.entry")} ›</span>
            <span data-testid="wizard-source-subtitle" style={{ fontSize: 12, color: c.textSecondary }}>
              {entrySubtitle(sourceView)}
            </span>
          </button>
        </div>
      );
    }
    if (step === "runtime") return runtimeStep();
    if (step === "model") return modelStep();
    if (step === "params") return paramsStep();
    return confirmStep();
  })();

  function runtimeRow(id: string, label: string, note: string, readinessNote: string, warning: string) {
    const on = id === runtime;
    return (
      <label key={id} data-testid={`wizard-runtime-${id}`} data-checked={on ? "1" : "0"} style={{ display: "flex", gap: 10, alignItems: "flex-start", padding: "8px 10px", borderRadius: 10, border: `1px solid ${on ? c.accent : c.border}`, background: c.card, cursor: "pointer" }}>
        <input type="radio" name="wizard-runtime" checked={on} onChange={() => chooseRuntime(id)} />
        <span style={{ display: "flex", flexDirection: "column", gap: 2, fontSize: 13.5, color: c.text }}>
          <span>
            {label}
            {readinessNote ? <span style={{ marginLeft: 8, fontSize: 12, color: c.textSecondary }}>{readinessNote}</span> : null}
          </span>
          {warning ? <span style={{ fontSize: 12, color: c.failed }}>{"⚠ " + warning}</span> : null}
          {on && note ? <span style={{ fontSize: 12, color: c.textSecondary }}>{note}</span> : null}
        </span>
      </label>
    );
  }

  function runtimeStep() {
    const total = lists.available.reduce((n, g) => n + 1 + g.alternatives.length, 0);
    return (
      <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
        <input data-testid="wizard-runtime-search" value={query} placeholder={t("nodeWizard.search")} onChange={(e) => setQuery(e.target.value)} style={inputStyle()} />
        {lists.noMatch ? <Notice text={t("nodeWizard.noMatch", { q: query.trim() })} testId="wizard-runtime-nomatch" /> : null}
        {lists.available.length ? <strong style={{ fontSize: 13, color: c.text }}>{t("nodeWizard.availableGroup", { n: total })}</strong> : null}
        {lists.available.map((g) => {
          const r = g.primary;
          const chosenHere = runtime === r.id || g.alternatives.some((a) => a.id === runtime);
          const altChosen = g.alternatives.some((a) => a.id === runtime);
          const detected = (x: typeof r) => (x.readiness.note ? (x.readiness.cliDetected ? t("nodeWizard.detected") : t("nodeWizard.unchecked")) : "");
          return (
            <div key={r.id} style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              {runtimeRow(r.id, r.alternative ? runtimeDisplayLabel(r.id) : r.label, r.note, detected(r), r.readiness.sharedLoginWarning)}
              {g.alternatives.length && chosenHere ? (
                <button type="button" data-testid={`wizard-advanced-${r.id}`} aria-expanded={altOpen || altChosen} onClick={() => setAltOpen((v) => !v)} style={{ alignSelf: "flex-start", border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
                  {t("nodeWizard.advanced")} {altOpen || altChosen ? "▾" : "▸"}
                </button>
              ) : null}
              {altOpen || altChosen ? <div style={{ paddingLeft: 22, display: "flex", flexDirection: "column", gap: 6 }}>{g.alternatives.map((a) => runtimeRow(a.id, a.label, a.note, detected(a), a.readiness.sharedLoginWarning))}</div> : null}
            </div>
          );
        })}
        {lists.unavailable.length ? (
          <UnavailableRuntimes
            cfg={cfg}
            daemon={daemon}
            alias={alias}
            items={lists.unavailable}
            auth={auth}
            install={install}
            codexNotInstallable={eligibility.installable ? undefined : (eligibility.reason ?? undefined)}
            reload={reload}
          />
        ) : null}
        {windows ? (
          <section data-testid="wizard-windows-card" style={{ border: `1px solid ${c.border}`, borderRadius: 12, padding: 12, background: c.card, display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5 }}>
            <strong style={{ color: c.text }}>{windows.title}</strong>
            <span style={{ color: c.textSecondary }}>{windows.summary}</span>
            {windows.unsupported.map((row) => (
              <span key={row.runtime} style={{ color: c.text }}>{`${row.label} · ${row.kindTag} — ${row.detail}`}</span>
            ))}
            {windows.selectedBlockedReason ? <span style={{ color: c.failed }}>{windows.selectedBlockedReason}</span> : null}
          </section>
        ) : null}
        {runtime === "opencode-cli" ? (
          <section data-testid="wizard-opencode" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
            <strong style={{ color: c.text }}>{t("nodeWizard.opencode.generation")}</strong>
            {(["v1", "v2"] as const).map((g) => (
              <label key={g} style={{ display: "flex", gap: 8, color: c.text }}>
                <input
                  type="radio"
                  name="wizard-generation"
                  data-testid={`wizard-generation-${g}`}
                  checked={generation === g}
                  onChange={() => {
                    setGeneration(g);
                    setConsent(false);
                    setHubPick(null);
                    if (g === "v1") setModel(wizardRuntime("opencode-cli")?.models[0] ?? "");
                  }}
                />
                {t(`nodeWizard.opencode.${g}`)}
              </label>
            ))}
            {generation === "v1" ? <span style={{ color: c.textSecondary, fontSize: 12.5 }}>{t("nodeWizard.opencode.v1Note")}</span> : null}
            {generation === "v2" ? (
              <>
                <span style={{ color: c.failed, fontSize: 12.5 }}>{t("nodeWizard.opencode.v2Warning")}</span>
                <span style={{ color: c.textSecondary, fontSize: 12.5 }}>{t("nodeWizard.opencode.v2Readiness")}</span>
                <label style={{ display: "flex", gap: 8, color: c.text }}>
                  <input type="checkbox" data-testid="wizard-consent" checked={consent} onChange={(e) => setConsent(e.target.checked)} />
                  {t("nodeWizard.opencode.consent")}
                </label>
              </>
            ) : null}
          </section>
        ) : null}
        {pickerMode && runtime !== "opencode-cli" ? hubPicker() : null}
        {CODEX_RUNTIMES.includes(runtime) ? codexSection() : null}
        {runtime !== "opencode-cli" ? machineModelList() : null}
        {clearedNote ? <Notice text={t("nodeWizard.provider.cleared")} testId="wizard-provider-cleared" /> : null}
      </div>
    );
  }

  function machineModelList() {
    if (machineModels.length === 0) return null;
    return (
      <section data-testid="wizard-machine-models" style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5 }}>
        <span style={{ color: c.textSecondary }}>{t("nodeWizard.machineModels")}</span>
        <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
          {machineModels.map((m) => (
            <PillButton key={m} label={m} active={model === m} onPress={() => setModel(m)} testId={`wizard-machine-model-${m}`} />
          ))}
        </div>
      </section>
    );
  }

  function hubPicker() {
    const anyVerified = rows.some((r) => !r.problem && r.provider.verification === "verified");
    return (
      <section data-testid="wizard-hub-providers" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
        <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
          <strong style={{ color: c.text }}>{t("nodeWizard.hub.title")}</strong>
          {onOpenHubProviders ? (
            <button type="button" onClick={onOpenHubProviders} style={{ marginLeft: "auto", border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
              {t("nodeWizard.hub.manage")}
            </button>
          ) : null}
        </div>
        <span style={{ fontSize: 12, color: c.textMuted }}>{t("nodeWizard.hub.intro")}</span>
        {hubProviders === null ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("nodeWizard.hub.loading")}</span> : null}
        {hubProviders && rows.length === 0 ? <Notice text={t("nodeWizard.hub.empty")} /> : null}
        {rows.length > 0 && !anyVerified ? <span style={{ fontSize: 12, color: c.textSecondary }}>{t("nodeWizard.hub.noneVerified")}</span> : null}
        {rows.map((r) => {
          const on = r.provider.id === hubPick;
          const protocols = [r.provider.protocol, ...Object.keys(r.provider.endpoints ?? {}).filter((p) => p !== r.provider.protocol)].join(" + ");
          return (
            <button
              key={r.provider.id}
              type="button"
              disabled={!!r.problem}
              aria-pressed={on}
              data-testid={`wizard-hub-provider-${r.provider.id}`}
              onClick={() => {
                if (on) return setHubPick(null);
                setHubPick(r.provider.id);
                if (r.model) setModel(r.model);
                if (hubMode === "codex_daemon_bind") {
                  // The picked provider replaces the managed configuration and any typed one.
                  setManaged(false);
                  setManagedSel(EMPTY_MANAGED_SELECTION);
                  setProvider(EMPTY_PROVIDER_FORM);
                }
              }}
              style={{ textAlign: "left", display: "flex", flexDirection: "column", gap: 2, padding: "8px 10px", borderRadius: 10, border: `1px solid ${on ? c.accent : c.border}`, background: c.card, color: r.problem ? c.textMuted : c.text, cursor: r.problem ? "default" : "pointer", fontFamily: UI_FONT_FAMILY, fontSize: 13 }}
            >
              <span>
                {r.provider.label} <span style={{ fontSize: 12, color: c.textSecondary }}>{`${verificationText(r.provider)} · ${r.problem ?? t("nodeWizard.hub.compatible")}`}</span>
              </span>
              <span style={{ fontSize: 12, color: c.textSecondary }}>{protocols + (r.model ? t("nodeWizard.hub.defaultModel", { model: r.model }) : "")}</span>
            </button>
          );
        })}
      </section>
    );
  }

  function codexSection() {
    const presets = presetsFor(runtime);
    const choose = (choice: ProviderChoice) => {
      const preset = presets.find((p) => p.id === choice);
      setProvider({ ...EMPTY_PROVIDER_FORM, choice, baseUrl: preset?.baseUrl ?? "", model: preset?.models[0] ?? "" });
    };
    return (
      <section data-testid="wizard-codex" style={{ display: "flex", flexDirection: "column", gap: 8, fontSize: 13 }}>
        <label style={{ display: "flex", gap: 8, color: c.text }}>
          <input type="checkbox" data-testid="wizard-autoexec" checked={autoExec} onChange={(e) => setAutoExec(e.target.checked)} />
          {t("nodeWizard.codex.autoExec")}
        </label>
        {!autoExec ? <span style={{ color: c.textSecondary, fontSize: 12.5 }}>{t("nodeWizard.codex.autoExecOff")}</span> : null}
        {runtime === "codex-sdk" ? (
          <>
            <span style={{ color: c.textSecondary }}>{t("nodeWizard.codex.optionalModel")}</span>
            <input data-testid="wizard-codex-model" value={model} placeholder={t("nodeWizard.codex.optionalModelHint")} onChange={(e) => setModel(e.target.value)} style={inputStyle()} />
          </>
        ) : null}
        {runtime === "codex-app-server" ? (
          <ManagedCodexCard
            managed={managed}
            onMode={(m) => {
              // Either way the earlier choice no longer applies.
              setManaged(m);
              setCollectNote("");
              setManagedSel(EMPTY_MANAGED_SELECTION);
              setHubPick(null);
              if (m) setProvider(EMPTY_PROVIDER_FORM);
            }}
            read={managedRead}
            onRefresh={managedSnapshot.refresh}
            selection={managedSel}
            onSelection={(sel) => {
              setManagedSel(sel);
              if (sel.model) setModel(sel.model);
            }}
          >
            {managed && !managedRef && managedRead.state === "ready" ? <span style={{ fontSize: 12, color: c.textMuted }}>{t("nodeWizard.managed.required")}</span> : null}
            {managedRead.state === "ready" && collectableSources(managedRead.snapshot).length > 0 && !collectNote ? (
              <span data-testid="wizard-managed-scanned" style={{ fontSize: 12, color: c.textSecondary }}>
                {t("nodeWizard.managed.scanned")}
              </span>
            ) : null}
            {managedRead.state === "ready" && (collectableSources(managedRead.snapshot).length > 0 || collectNote) ? (
              <CollectApiKeyForm
                cfg={cfg}
                daemonId={daemonId(daemon)}
                snapshot={managedRead.snapshot}
                onDone={(receipt, collected) => {
                  if (receipt.kind === "saved" && collected) {
                    // The read-back holds it: the new node starts on it.
                    managedSnapshot.replace(receipt.snapshot);
                    setManagedSel({ providerId: collected.providerId, authId: collected.authId, model: collected.model });
                    if (collected.model) setModel(collected.model);
                    setCollectNote("collected");
                  } else {
                    // Not confirmed: nothing is chosen, nothing is sent again.
                    setManagedSel(EMPTY_MANAGED_SELECTION);
                    setCollectNote("unconfirmed");
                  }
                }}
              />
            ) : null}
            {collectNote ? (
              <span data-testid="wizard-managed-collect" style={{ fontSize: 12.5, color: collectNote === "collected" ? c.textSecondary : c.failed }}>
                {collectNote === "collected" ? t("nodeWizard.managed.collected") : t("nodeWizard.managed.collectUnconfirmed")}
              </span>
            ) : null}
          </ManagedCodexCard>
        ) : null}
        {managed ? null : <strong style={{ color: c.text }}>{t("nodeWizard.provider.title")}</strong>}
        {managed ? null : (
          <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
            {(["none", ...presets.map((p) => p.id)] as ProviderChoice[]).map((choice) => (
              <PillButton key={choice} label={t(`nodeWizard.provider.${choice}`)} active={provider.choice === choice} onPress={() => choose(choice)} testId={`wizard-provider-${choice}`} />
            ))}
          </div>
        )}
        {provider.choice !== "none" && !managed ? (
          <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            <input data-testid="wizard-provider-url" value={provider.baseUrl} placeholder={t("nodeWizard.provider.baseUrl")} onChange={(e) => setProvider({ ...provider, baseUrl: e.target.value })} style={inputStyle()} />
            <input data-testid="wizard-provider-model" value={provider.model} placeholder={t("nodeWizard.provider.model")} onChange={(e) => setProvider({ ...provider, model: e.target.value })} style={inputStyle()} />
            <input
              data-testid="wizard-provider-key"
              type="password"
              autoComplete="off"
              value={provider.apiKey}
              placeholder={t("nodeWizard.provider.apiKey")}
              onChange={(e) => setProvider({ ...provider, apiKey: e.target.value })}
              style={inputStyle()}
            />
            {providerIssue ? <span data-testid="wizard-provider-issue" style={{ color: c.failed, fontSize: 12.5 }}>{providerIssue}</span> : null}
          </div>
        ) : null}
      </section>
    );
  }

  function modelStep() {
    const models = wizardRuntime(runtime)?.models ?? [];
    const q = modelQuery.trim().toLowerCase();
    const groups = new Map<string, string[]>();
    for (const m of models.filter((m) => !q || m.toLowerCase().includes(q))) {
      const cut = m.indexOf("/");
      const key = cut > 0 ? m.slice(0, cut) : t("nodeWizard.model.other");
      groups.set(key, [...(groups.get(key) ?? []), m]);
    }
    return (
      <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        {pickerMode ? hubPicker() : null}
        <input data-testid="wizard-model-search" value={modelQuery} placeholder={t("nodeWizard.model.search")} onChange={(e) => setModelQuery(e.target.value)} style={inputStyle()} />
        {groups.size === 0 ? <Notice text={t("nodeWizard.model.noMatch", { q: modelQuery.trim() })} /> : null}
        {[...groups].map(([group, list]) => (
          <div key={group} style={{ display: "flex", flexDirection: "column", gap: 4 }}>
            <span style={{ fontSize: 12.5, color: c.textSecondary }}>{`${group} · ${list.length}`}</span>
            {list.map((m) => (
              <label key={m} data-testid={`wizard-model-${m}`} style={{ display: "flex", gap: 8, fontSize: 13, color: c.text }}>
                <input type="radio" name="wizard-model" checked={model === m} onChange={() => setModel(m)} />
                {m}
              </label>
            ))}
          </div>
        ))}
        {v2 ? hostProviders() : null}
        {v2 ? machineModelList() : null}
        {v2 ? (
          <>
            <input data-testid="wizard-v2-model" value={model} placeholder={t("nodeWizard.model.v2Input")} onChange={(e) => setModel(e.target.value)} style={inputStyle()} />
            <span data-testid="wizard-model-hint" style={{ fontSize: 12, color: ocError ? c.failed : c.textMuted }}>
              {ocError ?? t("nodeWizard.opencode.modelHint")}
            </span>
          </>
        ) : null}
      </div>
    );
  }

  function hostProviders() {
    return (
      <section data-testid="wizard-host-providers" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5, border: `1px solid ${c.border}`, borderRadius: 12, padding: 12, background: c.card }}>
        <strong style={{ color: c.text, fontSize: 13 }}>{t("nodeWizard.hostProviders.title")}</strong>
        <span style={{ color: c.textSecondary }}>{t("nodeWizard.hostProviders.body")}</span>
        {v2Nodes.length ? (
          <>
            <span style={{ color: c.textSecondary }}>{t("nodeWizard.hostProviders.nodes")}</span>
            <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              {v2Nodes.map((n) => {
                const nodeAlias = text(n.alias) || text(n.node_id);
                return <PillButton key={text(n.node_id)} label={t("nodeWizard.hostProviders.button", { alias: nodeAlias })} onPress={() => setHostProviderNode(n)} testId={`wizard-host-provider-${nodeAlias}`} />;
              })}
            </div>
          </>
        ) : null}
      </section>
    );
  }

  function paramsStep() {
    return (
      <div style={{ display: "flex", flexDirection: "column", gap: 8, fontSize: 13 }}>
        {wizardParamsFor(runtime).includes("permissionMode") ? (
          <>
            <span style={{ color: c.textSecondary }}>{t("nodeWizard.params.permissionMode")}</span>
            <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              {PERMISSION_MODES.map((m) => (
                <PillButton key={m} label={m} active={permissionMode === m} onPress={() => setPermissionMode(m)} testId={`wizard-permission-${m}`} />
              ))}
            </div>
          </>
        ) : null}
        <span style={{ color: c.textSecondary }}>{t("nodeWizard.params.limits")}</span>
        <div style={{ display: "flex", gap: 8 }}>
          <input data-testid="wizard-max-turns" inputMode="numeric" value={maxTurns} placeholder="—" aria-label={t("nodeWizard.params.maxTurns")} onChange={(e) => setMaxTurns(e.target.value)} style={inputStyle()} />
          <input data-testid="wizard-budget" inputMode="decimal" value={budget} placeholder="—" aria-label={t("nodeWizard.params.budget")} onChange={(e) => setBudget(e.target.value)} style={inputStyle()} />
        </div>
      </div>
    );
  }

  function confirmStep() {
    const models = wizardRuntime(runtime)?.models ?? [];
    const skipped: string[] = [];
    if (!steps.includes("model")) skipped.push(t("nodeWizard.skipped.model") + (models.length === 1 ? t("nodeWizard.skipped.only", { model: models[0] }) : t("nodeWizard.skipped.followHost")));
    if (!steps.includes("params")) skipped.push(t("nodeWizard.skipped.params"));
    const modelShown = managedRef?.model || model || models[0] || t("nodeWizard.summary.followLogin");
    const presetValid = CODEX_RUNTIMES.includes(runtime) && provider.choice !== "none" && !providerIssue;
    const wt = worktreeErrors;
    const wtField = (key: keyof GitWorktreeForm & string, label: string, hint: string, error: string | undefined, testId: string) => (
      <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
        <span style={{ fontSize: 12.5, color: c.textSecondary }}>{label}</span>
        <input data-testid={testId} value={String(worktree[key])} placeholder={hint} onChange={(e) => setWorktree({ ...worktree, [key]: e.target.value })} style={inputStyle()} />
        {error ? <span data-testid={`${testId}-error`} style={{ color: c.failed, fontSize: 12 }}>{gitWorktreeErrorText(error as never)}</span> : null}
      </div>
    );
    return (
      <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
        {skipped.length ? <Notice text={skipped.join("；")} testId="wizard-skipped" /> : null}
        <div data-testid="wizard-summary" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <Row label={t("nodeWizard.summary.server")}>{`${alias} (${hostname || "—"})`}</Row>
          <Row label={t("nodeWizard.summary.name")}>
            {normalizeNodeName(name)}{" "}
            <button type="button" onClick={() => setStep("name")} style={{ border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
              {t("nodeWizard.summary.edit")}
            </button>
          </Row>
          <Row label={t("nodeWizard.summary.runtime")}>{runtimeDisplayLabel(runtime)}</Row>
          {runtime === "opencode-cli" ? <Row label={t("nodeWizard.summary.generation")}>{t(`nodeWizard.opencode.${generation}`)}</Row> : null}
          <Row label={t("nodeWizard.summary.model")} testId="wizard-summary-model">
            {modelShown}
          </Row>
          {managedRef ? (
            <Row label={t("nodeWizard.managed.summary")} testId="wizard-summary-managed">
              {t("nodeWizard.managed.summaryValue", { provider_id: managedRef.provider_id, auth_id: managedRef.auth_id, revision: managedRef.revision })}
            </Row>
          ) : null}
          {picked ? (
            <Row label={t("nodeWizard.hub.summary")} testId="wizard-summary-hub">
              {hubMode === "codex_daemon_bind" ? t("nodeWizard.hub.summaryBind", { label: picked.provider.label }) : t("nodeWizard.hub.summaryAfter", { label: picked.provider.label })}
            </Row>
          ) : null}
          {presetValid ? <Row label={t("nodeWizard.summary.provider")}>{t("nodeWizard.summary.providerValue", { preset: t(`nodeWizard.provider.${provider.choice}`), model: provider.model || "—" })}</Row> : null}
          {runtime === "claude-agent-sdk" ? (
            <>
              <Row label="permissionMode">{permissionMode}</Row>
              <Row label={t("nodeWizard.summary.limits")}>{`${maxTurns.trim() || "—"} / ${budget.trim() || "—"}`}</Row>
            </>
          ) : null}
          <Row label={t("nodeWizard.summary.workdir")} testId="wizard-summary-workdir">
            {effectiveWorkdir || "—"}{" "}
            <button type="button" data-testid="wizard-workdir-edit" onClick={() => setWorkdirOpen((v) => !v)} style={{ border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
              {t("nodeWizard.folder.edit")}
            </button>
          </Row>
          {workdirOpen ? (
            <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
              <input data-testid="wizard-workdir" value={workdir ?? autoWorkdir} onChange={(e) => setWorkdir(e.target.value)} style={inputStyle()} />
              <span style={{ fontSize: 12, color: workdirError ? c.failed : c.textMuted }}>{workdirError ?? t("nodeWizard.summary.workdirHint")}</span>
            </div>
          ) : null}
        </div>
        <section data-testid="wizard-worktree" style={{ border: `1px solid ${c.border}`, borderRadius: 12, padding: 12, display: "flex", flexDirection: "column", gap: 8, background: c.card }}>
          <label style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 13, color: c.text }}>
            <input type="checkbox" data-testid="wizard-worktree-switch" checked={worktree.enabled} onChange={(e) => setWorktree({ ...worktree, enabled: e.target.checked })} />
            {t("nodeWizard.worktree.switch")}
            <span style={{ marginLeft: "auto", fontSize: 12, color: c.textSecondary }}>{worktree.enabled ? t("nodeWizard.worktree.on") : t("nodeWizard.worktree.off")}</span>
          </label>
          <span style={{ fontSize: 12, color: c.textMuted }}>{t("nodeWizard.worktree.explain")}</span>
          {worktree.enabled ? (
            <>
              {wtField("branch", t("nodeWizard.worktree.branch"), t("nodeWizard.worktree.branchHint"), wt.branch, "wizard-worktree-branch")}
              {wtField("baseBranch", t("nodeWizard.worktree.base"), t("nodeWizard.worktree.baseHint"), wt.baseBranch, "wizard-worktree-base")}
              <button type="button" data-testid="wizard-worktree-advanced" onClick={() => setWorktreeAdvanced((v) => !v)} style={{ alignSelf: "flex-start", border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
                {worktreeAdvanced ? t("nodeWizard.worktree.advancedCollapse") : t("nodeWizard.worktree.advanced")}
              </button>
              {worktreeAdvanced ? (
                <>
                  {wtField("worktreePath", t("nodeWizard.worktree.path"), t("nodeWizard.worktree.pathHint"), wt.worktreePath, "wizard-worktree-path")}
                  <span style={{ fontSize: 12, color: c.textMuted }}>{t("nodeWizard.worktree.pathRule")}</span>
                </>
              ) : null}
            </>
          ) : null}
        </section>
        {departments.offered ? (
          <Row label={t("nodeWizard.dept.label")} testId="wizard-dept">
            {departments.choices.find((d) => d.id === departmentId)?.name ?? t("nodeWizard.dept.none")}{" "}
            <button type="button" onClick={() => setDeptOpen((v) => !v)} style={{ border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
              {t("nodeWizard.folder.edit")}
            </button>
            {deptOpen ? (
              <span style={{ display: "flex", flexDirection: "column", gap: 2, marginTop: 4 }}>
                {[{ id: null as string | null, name: t("nodeWizard.dept.none"), depth: 0 }, ...departments.choices.map((d) => ({ id: d.id as string | null, name: d.name, depth: (d as { depth?: number }).depth ?? 0 }))].map((d) => (
                  <button key={d.id ?? "none"} type="button" onClick={() => setPickedDept(d.id)} style={{ textAlign: "left", border: "none", background: "transparent", cursor: "pointer", color: d.id === departmentId ? c.accent : c.text, paddingLeft: 8 + d.depth * 14, fontSize: 12.5 }}>
                    {d.name}
                  </button>
                ))}
              </span>
            ) : null}
            <span style={{ display: "block", fontSize: 12, color: c.textMuted }}>{departmentId ? t("nodeWizard.dept.hint") : t("nodeWizard.dept.noneHint")}</span>
          </Row>
        ) : null}
        {v2 ? <Notice text={t("nodeWizard.opencode.v2Warning") + t("nodeWizard.opencode.consentRepeat")} /> : null}
        {presetValid ? (
          <section data-testid="wizard-demo" style={{ border: `1px dashed ${c.border}`, borderRadius: 12, padding: 12, display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5 }}>
            <Notice text={t("nodeWizard.provider.hubNotReady")} testId="wizard-hub-not-ready" />
            <strong style={{ color: c.text }}>{t("nodeWizard.demo.title")}</strong>
            <span style={{ color: c.textSecondary }}>{t("nodeWizard.demo.body")}</span>
            <div style={{ display: "flex", gap: 6 }}>
              {/* The demonstration runs on this page only: nothing is sent. */}
              <PillButton label={t("nodeWizard.demo.save")} onPress={() => setDemoNote(t("nodeWizard.demo.saved"))} testId="wizard-demo-save" />
              <PillButton label={t("nodeWizard.demo.probe")} onPress={() => setDemoNote(t("nodeWizard.demo.probed"))} testId="wizard-demo-probe" />
            </div>
            {demoNote ? <span data-testid="wizard-demo-note" style={{ color: c.textSecondary }}>{demoNote}</span> : null}
          </section>
        ) : null}
      </div>
    );
  }

  const stepDescription = step === "model" ? t("nodeWizard.stepDesc.model", { runtime: wizardRuntimeLabel(runtime) }) : t(`nodeWizard.stepDesc.${step}`);
  const state = daemon.online === true ? t("nodeWizard.hostOnline") : t("nodeWizard.hostOffline");

  return (
    <Shell>
      <span data-testid="wizard-host" style={{ fontSize: 12.5, color: c.textSecondary }}>
        {t("nodeWizard.hostChip", { alias, hostname: hostname || "—", state })}
      </span>
      <div data-testid="wizard-card" data-step={step} data-phase={run.phase} style={{ border: `1px solid ${c.border}`, borderRadius: 14, background: c.card, padding: 18, display: "flex", flexDirection: "column", gap: 14 }}>
        {stepper}
        {run.phase === "form" ? (
          <>
            <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
              <strong style={{ fontSize: 15, color: c.text }}>{t(`nodeWizard.step.${step}`)}</strong>
              <span style={{ fontSize: 12.5, color: c.textSecondary }}>{stepDescription}</span>
            </div>
            {stepBody}
          </>
        ) : (
          <div data-testid="wizard-run" data-phase={run.phase} style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13.5, color: c.text }}>
            <span data-testid="wizard-run-text">{run.text}</span>
            {run.phase === "done" && run.note ? <span data-testid="wizard-run-note" style={{ color: c.textSecondary, fontSize: 12.5 }}>{run.note}</span> : null}
            {run.phase === "awaiting" ? <span data-testid="wizard-run-verdict" style={{ color: c.textSecondary, fontSize: 12.5 }}>{run.verdict}</span> : null}
          </div>
        )}
        <div style={{ display: "flex", gap: 8, justifyContent: "flex-end", flexWrap: "wrap" }}>
          {run.phase === "form" ? (
            <>
              <PillButton label={at === 0 ? t("nodeWizard.backToHosts") : t("nodeWizard.back")} onPress={() => go(-1)} testId="wizard-back" />
              {step === "confirm" ? (
                <PillButton primary label={t("nodeWizard.create")} onPress={() => void submit()} disabled={!canCreate} testId="wizard-create" />
              ) : (
                <PillButton primary label={t("nodeWizard.next")} onPress={() => go(1)} disabled={!canNext} testId="wizard-next" />
              )}
            </>
          ) : busy ? (
            <PillButton label={t("nodeWizard.wait")} onPress={() => undefined} disabled testId="wizard-wait" />
          ) : run.phase === "error" ? (
            <>
              {windows ? <PillButton label={t("nodeWizard.otherServer")} onPress={onHosts} testId="wizard-other-server" /> : null}
              <PillButton primary label={t("nodeWizard.backToEdit")} onPress={() => setRun({ phase: "form" })} testId="wizard-back-to-edit" />
            </>
          ) : run.phase === "done" && run.confirmed ? (
            <PillButton primary label={t("nodeWizard.finish")} onPress={() => onOpenNode(run.alias)} testId="wizard-finish" />
          ) : (
            <PillButton primary label={t("nodeWizard.toAgents")} onPress={onOpenAgents} testId="wizard-to-agents" />
          )}
        </div>
      </div>
      {hostProviderNode ? (
        <Modal label={t("nodeWizard.hostProviders.button", { alias: text(hostProviderNode.alias) })} width={720} onClose={() => setHostProviderNode(null)} testId="wizard-host-provider-dialog">
          <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
            <div style={{ display: "flex", alignItems: "center" }}>
              <strong style={{ fontSize: 15 }}>{t("nodeWizard.hostProviders.button", { alias: text(hostProviderNode.alias) })}</strong>
              <span style={{ marginLeft: "auto" }}>
                <PillButton label={t("nodeWizard.hostProviders.close")} onPress={() => setHostProviderNode(null)} testId="wizard-host-provider-close" />
              </span>
            </div>
            <OpenCodeV2ProviderPanel
              cfg={cfg}
              nodeId={text(hostProviderNode.node_id)}
              readOnly={false}
              onNodeChanged={() => {
                // What the host offers may have changed: its lists are read again.
                setListTurn((n) => n + 1);
                void readNodes();
              }}
            />
          </div>
        </Modal>
      ) : null}
    </Shell>
  );
}
