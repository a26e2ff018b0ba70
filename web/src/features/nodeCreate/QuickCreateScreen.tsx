// Quick creation on one page: the host, an AI runtime it reports as usable,
// the name and working directory, then the create request and its wait
// until the node is online and its chat opens.
import { useEffect, useMemo, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { checkNodeName } from "#/hub/nodeName";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { invoke } from "#/platform/bridge";
import { FrameworkCommand } from "#/platform/bridge/commands";
import { AdminBadge, AdminButton, AdminCard, AdminField, AdminInput, AdminMuted, AdminNotice, AdminPage, AdminSelect } from "#/ui/adminPanel";
import { daemonAlias, daemonId, daemonLabel, hostRowStatus, isOnline } from "./daemons";
import { checkWorkdir, joinWorkdir, loadedRomanizer, loadRomanizer, slugForName, suggestDefaultNodeName, type Romanize } from "./names";
import { classifyRuntimesForDaemon, openCodeV2Only, primaryAction, recommendedRuntime, type RuntimeVerdict } from "./readiness";
import { DEFAULT_CODEX_PERMISSION, type CodexPermission } from "./runtimes";
import { useQuickCreate } from "./useQuickCreate";
import { useCreateDepartments } from "./useCreateDepartments";
import { useCodexInstall } from "./useCodexInstall";
import { LocalDaemonBox } from "./LocalDaemonBox";
import { HowToEnable } from "./HowToEnable";
import { WindowsCodexGuide } from "./WindowsCodexGuide";
import { RuntimeGuideDialog } from "./RuntimeGuideDialog";
import { guideRuntimes } from "./guides";
import { offerWindowsCodexGuide } from "./windowsGuide";
import { unavailableGuidanceFor } from "./guidance";
import { departmentLabel } from "./departments";
import { readRecentWorkdirs, recentWorkdirsKey } from "./recentWorkdirs";
import { DeviceLoginDialog, type LoginProblemTexts } from "#/features/runtimeLogin/DeviceLoginDialog";
import { AgyLoginDialog } from "#/features/runtimeLogin/AgyLoginDialog";
import { triggerRuntimeRecheck, type InstallAnswer } from "./runtimeInstall";
import { daemonCanRecheckRoute, evaluateCodexInstallEligibility, evaluateOperatorInstallAuth, recheckNote } from "./installRights";
import { useAuthMe } from "#/hub/account/useAuthMe";
import { handBackDraft, handBackToApply, readHandBack, registerLiveQuickCreateDraft } from "./handBack";
import type { QuickCreateDraft } from "#/features/shell/screenState";
import { useLayoutDraft } from "#/features/shell/layoutDrafts";
import "./texts";


async function pickNativeDirectory(defaultPath: string, title: string): Promise<string | null> {
  try {
    const picked = await invoke<string | null>(FrameworkCommand.dialogOpen, { directory: true, multiple: false, defaultPath: defaultPath || undefined, title });
    return typeof picked === "string" && picked ? picked : null;
  } catch {
    // Outside the desktop shell there is no dialog: nothing is chosen.
    return null;
  }
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");


function RuntimeRow({ verdict, chosen, onChoose }: { verdict: RuntimeVerdict; chosen: boolean; onChoose(): void }) {
  const c = theme.colors;
  const usable = verdict.status !== "unavailable";
  return (
    <label
      data-testid={`quick-create-runtime-${verdict.runtime.id}`}
      data-status={verdict.status}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 10,
        padding: usable ? "8px 10px" : "6px 10px",
        borderRadius: 8,
        border: `1px solid ${chosen ? c.accent : c.border}`,
        background: chosen ? `color-mix(in srgb, ${c.accent} 8%, transparent)` : "transparent",
        cursor: usable ? "pointer" : "default",
        opacity: usable ? 1 : 0.72,
      }}
    >
      {usable ? <input type="radio" name="quick-create-runtime" checked={chosen} onChange={onChoose} /> : null}
      {usable ? (
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ fontSize: 13.5, fontWeight: 600, color: c.text }}>{verdict.runtime.label}</div>
          <div style={{ fontSize: 12, color: c.textSecondary, marginTop: 2 }}>{verdict.reason || verdict.runtime.subtitle}</div>
        </div>
      ) : (
        <div style={{ flex: 1, minWidth: 0, display: "flex", alignItems: "baseline", gap: 8, overflow: "hidden" }}>
          <span style={{ fontSize: 13, fontWeight: 600, color: c.text, flex: "none" }}>{verdict.runtime.label}</span>
          <span style={{ fontSize: 12, color: c.textSecondary, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{verdict.reason}</span>
        </div>
      )}
      <AdminBadge tone={verdict.status === "ready" ? "ok" : verdict.status === "available" ? "plain" : "warn"}>{usable ? verdict.badge : verdict.short || verdict.badge}</AdminBadge>
    </label>
  );
}

// `draft`: what the host picker or a sign-in handed back (the host, the typed
// name and directory), restored once the host list shows that host.
export function QuickCreateScreen({
  cfg,
  draft,
  onOpenChat,
  onOpenPicker,
  onOpenWizard,
}: {
  cfg: HubConfig;
  draft?: QuickCreateDraft;
  onOpenChat(alias: string): void;
  onOpenPicker?(draft: QuickCreateDraft): void;
  // The full wizard on this host, for what quick creation does not offer.
  onOpenWizard?(daemonId: string): void;
}) {
  const { t } = useTranslation();
  const c = theme.colors;
  const handBack = useMemo(() => readHandBack(draft), [draft]);
  const q = useQuickCreate(cfg, handBack.daemonId || undefined);
  const verdicts = useMemo(() => classifyRuntimesForDaemon(q.daemon), [q.daemon]);
  const action = primaryAction(verdicts, q.daemon);
  const [runtimeId, setRuntimeId] = useLayoutDraft("quickCreate.runtime", "");
  const recommended = recommendedRuntime(verdicts);
  const verdict = verdicts.find((v) => v.runtime.id === runtimeId && v.status !== "unavailable") ?? (recommended?.status !== "unavailable" ? recommended : undefined);
  const [typedName, setTypedName] = useLayoutDraft<string | null>("quickCreate.name", null);
  const name = typedName ?? suggestDefaultNodeName(verdict?.runtime, q.names);
  const [workdir, setWorkdir] = useLayoutDraft("quickCreate.workdir", "");
  const [permission, setPermission] = useLayoutDraft<CodexPermission>("quickCreate.permission", DEFAULT_CODEX_PERMISSION);
  // Applied once, with the first host list that arrives.
  const [restored, setRestored] = useState(false);
  if (!restored && q.phase !== "loading" && q.phase !== "load_error") {
    setRestored(true);
    const back = handBackToApply(handBack, q.daemons.map(daemonId));
    // What the user typed while the list loaded wins.
    if (back?.name != null && typedName === null) setTypedName(back.name);
    if (back?.workdir && !workdir) setWorkdir(back.workdir);
  }
  const chosenNow = q.daemon ? daemonId(q.daemon) : "";
  const currentDraft = () => handBackDraft(draft, { daemonId: chosenNow, name: typedName, workdir });
  const readDraft = useRef(currentDraft);
  useEffect(() => {
    readDraft.current = currentDraft;
  });
  useEffect(() => registerLiveQuickCreateDraft(() => readDraft.current()), []);
  const departments = useCreateDepartments(cfg);
  // Undefined follows the default; null is "not assigned", chosen on purpose.
  const [pickedDepartment, setPickedDepartment] = useState<string | null | undefined>(undefined);
  const departmentId = pickedDepartment === undefined ? departments.defaultId : pickedDepartment;
  const [spell, setSpell] = useState<Romanize | null>(loadedRomanizer);
  useEffect(() => {
    if (!spell && /[^ -~]/.test(name)) void loadRomanizer().then((r) => setSpell(() => r));
  }, [name, spell]);
  const { run } = q;
  useEffect(() => {
    if (run.phase === "done") onOpenChat(run.alias);
  }, [run, onOpenChat]);

  const root = text(q.daemon?.default_workdir_root);
  const chosenId = q.daemon ? daemonId(q.daemon) : "";
  // Read on every render: a creation in another window may have added one.
  const recentDirs = chosenId ? readRecentWorkdirs(recentWorkdirsKey({ serverUrl: cfg.serverUrl, networkId: cfg.networkId, daemonId: chosenId })) : [];
  // Kept per name: a random fallback must not change on every render.
  const autoPath = useMemo(() => (root ? joinWorkdir(root, slugForName(name, spell)) : ""), [root, name, spell]);
  const nameError = checkNodeName(name);
  const workdirError = workdir.trim() ? checkWorkdir(workdir, root || undefined) : null;
  const busy = run.phase === "creating" || run.phase === "awaiting";
  const canSubmit = q.phase === "ready" && action.kind === "create" && !!verdict && !nameError && !workdirError && !busy;
  // What the host could offer after a sign-in or an install comes before what it cannot run at all.
  const unavailable = verdicts.filter((v) => v.status === "unavailable").sort((a, b) => Number(b.supported) - Number(a.supported));
  const codex = verdict?.runtime.id === "codex-app-server";
  const install = useCodexInstall(cfg, q.daemon ? daemonId(q.daemon) : "", () => void q.reload());
  const installing = install.entry.phase === "installing" || install.entry.phase === "verifying" || install.entry.phase === "rechecking";
  const me = useAuthMe(cfg);
  const auth = evaluateOperatorInstallAuth(me, cfg.networkId);
  const codexVerdict = verdicts.find((v) => v.runtime.id === "codex-app-server");
  const eligibility = evaluateCodexInstallEligibility({ daemon: q.daemon, state: codexVerdict && !codexVerdict.supported ? "unsupported" : (codexVerdict?.readiness.state ?? ""), auth, installing });
  const canInstall = action.kind === "install" && action.hubInstall && eligibility.installable && q.phase === "ready" && !installing;
  // Why the Hub cannot install Codex here; the manual command is offered with it.
  const codexNotInstallable = eligibility.installable ? undefined : (eligibility.reason ?? undefined);
  const [loginOpen, setLoginOpen] = useState(false);
  const [agyOpen, setAgyOpen] = useState(false);
  const [guideOpen, setGuideOpen] = useState(false);
  const [loginNote, setLoginNote] = useState("");
  const loginTexts: LoginProblemTexts = {
    forbidden: t("quickCreate.login.forbidden"),
    unsupported: t("quickCreate.login.unsupported"),
    error: t("quickCreate.login.cannotStart"),
    failed: t("quickCreate.login.unfinished"),
    cancelled: t("quickCreate.login.unfinished"),
    expired: t("quickCreate.login.unfinished"),
  };
  const [recheckBusy, setRecheckBusy] = useState(false);
  const [recheckText, setRecheckText] = useState("");
  // The host measures its runtimes again where it can; else only what it
  // reported is read back. A press while one runs is ignored.
  const recheck = async () => {
    if (recheckBusy || !q.daemon) return;
    setRecheckBusy(true);
    setRecheckText("");
    const id = daemonId(q.daemon);
    let answer: InstallAnswer | null = null;
    if (daemonCanRecheckRoute(q.daemon, auth)) answer = await triggerRuntimeRecheck(cfg, id).catch((): InstallAnswer => ({ kind: "unconfirmed" }));
    const listed = await q.reload();
    setRecheckText(recheckNote(answer, listed.some((d) => daemonId(d) === id)));
    setLoginNote("");
    setRecheckBusy(false);
  };

  return (
    <AdminPage testId="quick-create" title={q.local ? t("quickCreate.titleLocal") : t("quickCreate.title")}>
      <div data-testid="quick-create-phase" data-phase={q.phase} style={{ display: "contents" }} />
      <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(320px, 1fr))", gap: 16, alignItems: "start" }}>
      <AdminCard title={t("quickCreate.host.section")} extra={
          <div style={{ display: "flex", gap: 6 }}>
            {onOpenPicker ? (
              <AdminButton testId="quick-create-open-picker" onPress={() => onOpenPicker(currentDraft())}>
                {t("hostPicker.open")}
              </AdminButton>
            ) : null}
            <AdminButton testId="quick-create-refresh" onPress={() => void q.reload()}>
              {t("quickCreate.refresh")}
            </AdminButton>
          </div>
        }
      >
        {q.phase === "loading" ? <AdminMuted>{t("quickCreate.loading")}</AdminMuted> : null}
        {q.phase === "load_error" ? <AdminNotice tone="error">{q.loadError || t("quickCreate.loadError")}</AdminNotice> : null}
        {q.daemons.length === 0 && q.phase !== "loading" && q.phase !== "load_error" ? <AdminMuted>{t("quickCreate.noHosts")}</AdminMuted> : null}
        <div role="radiogroup" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          {q.daemons.map((d) => {
            const id = daemonId(d);
            const chosen = !!q.daemon && daemonId(q.daemon) === id;
            const local = q.isLocal(d);
            return (
              <button
                key={id}
                type="button"
                role="radio"
                aria-checked={chosen}
                data-testid="quick-create-host-row"
                data-daemon={daemonAlias(d)}
                onClick={() => q.choose(id)}
                style={{
                  display: "flex",
                  alignItems: "center",
                  gap: 10,
                  padding: "7px 12px",
                  borderRadius: 8,
                  border: `1px solid ${chosen ? c.accent : c.border}`,
                  background: chosen ? `color-mix(in srgb, ${c.accent} 8%, transparent)` : "transparent",
                  color: c.text,
                  textAlign: "left",
                  fontFamily: "inherit",
                  cursor: "pointer",
                }}
              >
                <span style={{ width: 8, height: 8, borderRadius: 4, flex: "none", background: isOnline(d) ? c.running : c.textMuted }} />
                <span style={{ flex: 1, minWidth: 0 }}>
                  <span style={{ display: "block", fontSize: 13.5, fontWeight: 600 }}>{daemonLabel(d, local)}</span>
                  <span style={{ display: "block", fontSize: 12, color: c.textSecondary, marginTop: 2 }}>{local ? daemonAlias(d) + " · " : ""}{hostRowStatus(d)}</span>
                </span>
              </button>
            );
          })}
        </div>
        {q.phase === "local_offline" ? (
          <LocalDaemonBox
            cfg={cfg}
            identity={q.identity}
            onStarted={(id) => {
              // The reported daemon becomes the choice; the list shows it once it registers.
              if (id) q.choose(id);
              void q.reload();
            }}
          />
        ) : null}
        {q.phase === "remote_offline" ? (
          <AdminNotice tone="warn" testId="quick-create-remote-offline">
            {t("quickCreate.remoteOffline")}
          </AdminNotice>
        ) : null}
        {q.phase === "online_blocked" ? (
          <AdminNotice tone="warn" testId="quick-create-blocked">
            {t("quickCreate.onlineBlocked")}
          </AdminNotice>
        ) : null}
      </AdminCard>

      <AdminCard
        title={t("quickCreate.runtime.section")}
        testId="quick-create-runtime-list"
        extra={
          q.daemon ? (
            <AdminButton testId="quick-create-recheck" disabled={recheckBusy} onPress={() => void recheck()}>
              {recheckBusy ? t("quickCreate.rechecking") : t("guidance.recheck")}
            </AdminButton>
          ) : undefined
        }
      >
        {loginNote || recheckText ? <AdminMuted testId="quick-create-recheck-note">{loginNote || recheckText}</AdminMuted> : null}
        {action.kind !== "create" ? (
          <AdminNotice tone="warn" testId="quick-create-verdict">
            {action.headline}
          </AdminNotice>
        ) : null}
        {q.daemon && onOpenWizard && openCodeV2Only(q.daemon) ? (
          <div>
            <AdminButton testId="quick-create-open-wizard" onPress={() => onOpenWizard(daemonId(q.daemon!))}>
              {t("quickCreate.openWizard")}
            </AdminButton>
          </div>
        ) : null}
        {q.daemon && offerWindowsCodexGuide(q.daemon, q.local, verdicts) ? <WindowsCodexGuide cfg={cfg} daemon={q.daemon} onOpenChat={onOpenChat} /> : null}
        {verdicts
          .filter((v) => v.status !== "unavailable")
          .map((v) => (
            <RuntimeRow key={v.runtime.id} verdict={v} chosen={verdict?.runtime.id === v.runtime.id} onChoose={() => setRuntimeId(v.runtime.id)} />
          ))}
        {q.daemon && guideRuntimes(verdicts).length > 0 ? (
          <div>
            <AdminButton testId="quick-create-guide-open" onPress={() => setGuideOpen(true)}>
              {t("guide.open")}
            </AdminButton>
          </div>
        ) : null}
        {unavailable.length > 0 ? (
          <details data-testid="quick-create-unavailable" open={action.kind !== "create"} style={{ fontSize: 13, color: c.textSecondary }}>
            <summary style={{ cursor: "pointer", padding: "4px 0" }}>{t("quickCreate.unavailable.section", { n: unavailable.length })}</summary>
            <div style={{ display: "flex", flexDirection: "column", gap: 6, marginTop: 6 }}>
              {unavailable.map((v) => (
                <div key={v.runtime.id} style={{ display: "flex", flexDirection: "column", gap: 2 }}>
                  <RuntimeRow verdict={v} chosen={false} onChoose={() => undefined} />
                  {/* An unsupported row says all there is: nothing to enable on this host. */}
                  {v.supported ? (
                    <HowToEnable
                      runtimeId={v.runtime.id}
                      guidance={unavailableGuidanceFor(v, codexNotInstallable)}
                      action={
                        v.readiness.state === "not_logged_in" && q.daemon && isOnline(q.daemon) && (v.runtime.id === "codex-app-server" || v.runtime.id === "antigravity-acp") ? (
                          <div>
                            {v.runtime.id === "codex-app-server" ? (
                              <AdminButton testId="quick-create-codex-login" onPress={() => setLoginOpen(true)}>
                                {t("quickCreate.login.start")}
                              </AdminButton>
                            ) : (
                              <AdminButton testId="quick-create-agy-login" onPress={() => setAgyOpen(true)}>
                                {t("quickCreate.login.startAgy")}
                              </AdminButton>
                            )}
                          </div>
                        ) : undefined
                      }
                    />
                  ) : null}
                </div>
              ))}
            </div>
          </details>
        ) : null}
      </AdminCard>
      </div>

      <AdminCard>
        <AdminField label={t("quickCreate.name.label")}>
          <AdminInput testId="quick-create-name-input" value={name} maxLength={200} onChange={(e) => setTypedName(e.target.value)} aria-invalid={!!nameError} />
        </AdminField>
        {nameError ? (
          <div data-testid="quick-create-name-error" style={{ fontSize: 12.5, color: c.failed }}>
            {nameError}
          </div>
        ) : null}
        <AdminField label={t("quickCreate.workdir.label")} hint={autoPath && !workdir.trim() ? t("quickCreate.workdir.auto", { path: autoPath }) : undefined}>
          <div style={{ display: "flex", gap: 8 }}>
            <AdminInput testId="quick-create-workdir" value={workdir} placeholder={autoPath} list={recentDirs.length > 0 ? "quick-create-recent-workdirs" : undefined} onChange={(e) => setWorkdir(e.target.value)} style={{ flex: 1 }} />
            {recentDirs.length > 0 ? (
              <datalist id="quick-create-recent-workdirs" data-testid="quick-create-recent-workdirs">
                {recentDirs.map((d) => (
                  <option key={d} value={d} />
                ))}
              </datalist>
            ) : null}
            <AdminButton
              testId="quick-create-workdir-pick"
              onPress={() => void pickNativeDirectory(workdir || autoPath, t("quickCreate.workdir.dialogTitle")).then((p) => p && setWorkdir(p))}
            >
              {t("quickCreate.workdir.pick")}
            </AdminButton>
          </div>
        </AdminField>
        {workdirError ? <div style={{ fontSize: 12.5, color: c.failed }}>{workdirError}</div> : null}
        {departments.offered && departments.choices.length > 0 ? (
          <AdminField label={t("quickCreate.department.label")}>
            <AdminSelect testId="quick-create-department" value={departmentId ?? ""} onChange={(e) => setPickedDepartment(e.target.value || null)}>
              <option value="">{departmentLabel(null)}</option>
              {departments.choices.map((d) => (
                <option key={d.id} value={d.id}>
                  {"\u3000".repeat(d.depth) + departmentLabel(d)}
                </option>
              ))}
            </AdminSelect>
          </AdminField>
        ) : null}
        {codex ? (
          <AdminField label={t("quickCreate.permission.label")}>
            <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              {(["safe", "auto_execute"] as const).map((p) => (
                <label key={p} style={{ display: "flex", gap: 8, alignItems: "flex-start", fontSize: 13, color: c.text }}>
                  <input type="radio" name="quick-create-permission" checked={permission === p} onChange={() => setPermission(p)} />
                  <span>
                    <span style={{ fontWeight: 600 }}>{t(p === "safe" ? "quickCreate.permission.safe" : "quickCreate.permission.auto")}</span>
                    <span style={{ display: "block", fontSize: 12, color: c.textSecondary, marginTop: 2 }}>{t(p === "safe" ? "quickCreate.permission.safeHint" : "quickCreate.permission.autoHint")}</span>
                  </span>
                </label>
              ))}
            </div>
          </AdminField>
        ) : null}
        <div style={{ display: "flex", alignItems: "center", gap: 12, flexWrap: "wrap" }}>
          <AdminButton
            tone="primary"
            testId="quick-create-submit"
            disabled={!canSubmit && !canInstall}
            onPress={() => {
              if (canInstall) install.start();
              else if (verdict) void q.create({ name, runtime: verdict.runtime.id, codexPermission: permission, workdir, departmentId: departments.offered ? departmentId : null });
            }}
          >
            {action.kind === "create" ? t("quickCreate.submit") : action.kind === "install" ? t("quickCreate.install") : t("quickCreate.guide")}
          </AdminButton>
          <div role="status" aria-live="polite" data-testid="quick-create-status" data-phase={run.phase} style={{ fontSize: 13, color: run.phase === "error" ? c.failed : c.textSecondary, flex: 1, minWidth: 0 }}>
            {run.phase === "idle" ? (install.entry.phase === "idle" && !install.entry.announcement ? "" : <span data-testid="quick-create-install" data-phase={install.entry.phase}>{install.entry.announcement}</span>) : run.text}
          </div>
        </div>
      </AdminCard>
      {guideOpen && q.daemon ? (
        <RuntimeGuideDialog
          host={daemonLabel(q.daemon, q.local)}
          verdicts={verdicts}
          installPending={installing}
          rechecking={recheckBusy}
          canInstallCodex={eligibility.installable && q.phase === "ready" && !installing}
          onChoose={(id) => {
            setRuntimeId(id);
            setGuideOpen(false);
          }}
          onRecheck={() => void recheck()}
          onInstallCodex={() => {
            setGuideOpen(false);
            install.start();
          }}
          onSignInCodex={() => {
            setGuideOpen(false);
            setLoginOpen(true);
          }}
          onSignInAgy={() => {
            setGuideOpen(false);
            setAgyOpen(true);
          }}
          onClose={() => setGuideOpen(false)}
        />
      ) : null}
      {loginOpen && q.daemon ? (
        <DeviceLoginDialog
          cfg={cfg}
          runtime="codex"
          nodeId={daemonId(q.daemon)}
          alias={daemonAlias(q.daemon)}
          problemTexts={loginTexts}
          onClose={() => setLoginOpen(false)}
          onDone={() => {
            // Signed in on the host: its runtimes are measured again.
            setLoginOpen(false);
            setLoginNote(t("quickCreate.login.done"));
            void recheck();
          }}
        />
      ) : null}
      {agyOpen && q.daemon ? (
        <AgyLoginDialog
          cfg={cfg}
          nodeId={daemonId(q.daemon)}
          alias={daemonAlias(q.daemon)}
          account={null}
          onClose={() => setAgyOpen(false)}
          onDone={() => {
            // The dialog stays on its success until closed; the host is measured meanwhile.
            setLoginNote(t("quickCreate.login.done"));
            void recheck();
          }}
        />
      ) : null}
    </AdminPage>
  );
}
