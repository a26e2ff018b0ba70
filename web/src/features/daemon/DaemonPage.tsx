// The management page of one daemon: the nodes it hosts with their lifecycle
// actions, its overview (with this computer's scan and installation when it
// is this computer's daemon) and the runtime support matrix. The same page
// fills a window of its own and the main window's pane, so its columns
// follow its container, not the viewport.
import { useCallback, useEffect, useRef, useState } from "react";
import { endpoints } from "#/config/endpoints";
import { openExternal } from "#/features/chat/markdown/openExternal";
import { isLocalDaemonMatch } from "#/features/nodeCreate/daemons";
import type { HubConfig } from "#/hub/config";
import { messageOf } from "#/hub/errors";
import { fetchHubNodes, type HubNode, type HubSession } from "#/hub/nodes/cache";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { runNodeLifecycleAction } from "#/hub/nodeOps";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchNodeStatus, fetchScopedStatus } from "#/hub/status";
import { listProviders, type ListProvidersResult } from "#/hub/listProviders";
import { machineProvidersView } from "./machineProviders";
import { NodeSkillsView } from "#/features/nodeSkills/NodeSkillsView";
import { useTranslation } from "#/i18n/translate";
import { localDaemon, type DaemonEnvironmentScan } from "#/local/localDaemon";
import { nativeErrorText } from "#/local/localHub";
import { theme } from "#/platform/appearance/theme";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { redactSecrets } from "#/platform/redact";
import { MONO_FONT_FAMILY, UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice, PillButton } from "#/ui/sectionBits";
import { actionBlocker, daemonSkillsView, daemonIdOf, daemonState, lifecycleResultText, managedRows, probeTarget, type LifecycleAction, type ManagedRow, type ProbeVerdict } from "./daemonModel";
import { ProviderTab } from "./ProviderTab";
import { SupportMatrixPanel } from "./SupportMatrixPanel";
import { SUPPORT_MATRIX_PATH } from "./supportMatrix";
import "./texts";

export const DAEMON_POLL_MS = 10000;

type SupervisorRead = { ok: true; daemons: HostSupervisor[] } | { ok: false; unsupported?: boolean } | null;

const paintTwice = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
const ACTIONS: readonly LifecycleAction[] = ["start_node", "restart_node", "stop_node", "delete_node"];
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function useDaemonData(cfg: HubConfig) {
  const [nodes, setNodes] = useState<HubNode[] | null>(null);
  const [sessions, setSessions] = useState<HubSession[]>([]);
  const [statusRead, setStatusRead] = useState(true);
  const [supervisors, setSupervisors] = useState<SupervisorRead>(null);
  const [failed, setFailed] = useState(false);
  const seq = useRef(0);
  const read = useCallback(async () => {
    const mine = ++seq.current;
    try {
      const body = await fetchHubNodes(cfg, { light: true });
      const [status, list] = await Promise.allSettled([fetchScopedStatus(cfg, { includeNodeId: true }), fetchHostSupervisors(cfg)]);
      // Only the newest read is shown.
      if (mine !== seq.current) return;
      setNodes(body?.nodes ?? []);
      setFailed(false);
      if (status.status === "fulfilled") {
        setSessions(status.value.sessions ?? []);
        setStatusRead(true);
      } else setStatusRead(false);
      if (list.status === "fulfilled") {
        const r = list.value;
        setSupervisors(r.ok ? { ok: true, daemons: r.daemons } : { ok: false, unsupported: !r.unconfirmed && /host-supervisors/.test(r.error) });
      } else setSupervisors({ ok: false });
    } catch {
      if (mine === seq.current) setFailed(true);
    }
  }, [cfg]);
  usePoll(read, DAEMON_POLL_MS, [read]);
  return { nodes, sessions, statusRead, supervisors, failed, read };
}

export interface DaemonPageProps {
  cfg: HubConfig;
  alias: string;
  // Opens node creation for this daemon; absent where the page cannot.
  onNewNode?(daemon: HostSupervisor): void;
}

type Tab = "nodes" | "overview" | "matrix" | "skills" | "providers";

export function DaemonPage({ cfg, alias, onNewNode }: DaemonPageProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const data = useDaemonData(cfg);
  const [tab, setTab] = useState<Tab>("nodes");
  const probe = probeTarget(data.supervisors, alias);
  const daemon = probe.kind === "ok" ? probe.daemon : null;
  const state = daemonState(daemon);
  return (
    <div data-testid="daemon-page" data-loaded={data.nodes ? "1" : "0"} style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "20px 24px 40px", display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, containerType: "inline-size" }}>
      <div style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap" }}>
        <h2 style={{ margin: 0, fontSize: 20, fontWeight: 650, color: c.text }}>{alias}</h2>
        <Badge text={t(`daemon.state.${state}`)} tone={state === "online" ? "accent" : state === "offline" ? "warn" : "muted"} testId="daemon-state" />
        {daemon && text(daemon.version) ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{`${t("daemon.version")} ${text(daemon.version)}`}</span> : null}
        <div style={{ flex: 1 }} />
        <PillButton label={t("daemon.refresh")} onPress={() => void data.read()} testId="daemon-refresh" />
      </div>
      {state === "offline" ? <Notice text={t("daemon.list.offlineHint")} /> : null}
      <div role="tablist" style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
        {(["nodes", "overview", "matrix", "skills", "providers"] as const).map((key) => (
          <PillButton key={key} label={t(`daemon.tab.${key}`)} active={tab === key} onPress={() => setTab(key)} testId={`daemon-tab-${key}`} />
        ))}
      </div>
      {data.failed && !data.nodes ? (
        <div style={{ display: "flex", gap: 10, alignItems: "center" }}>
          <Notice text={t("daemon.readFailed")} tone="error" testId="daemon-read-failed" />
          <PillButton label={t("daemon.retry")} onPress={() => void data.read()} testId="daemon-retry" />
        </div>
      ) : null}
      {tab === "nodes" ? <ManagedNodes cfg={cfg} daemon={daemon} probe={probe} data={data} onNewNode={onNewNode} /> : null}
      {tab === "overview" ? <Overview cfg={cfg} alias={alias} daemon={daemon} probe={probe} /> : null}
      {tab === "overview" ? <MachineProviders cfg={cfg} daemon={daemon} listedDaemon={probe.kind !== "missing"} /> : null}
      {tab === "skills" ? <DaemonSkills cfg={cfg} alias={alias} daemon={daemon} nodes={data.nodes} /> : null}
      {tab === "providers" ? <ProviderTab cfg={cfg} alias={alias} daemon={daemon} nodes={data.nodes} sessions={data.sessions} /> : null}
      {tab === "matrix" ? <SupportMatrixPanel probe={probe} onOpenLink={() => void openExternal(endpoints().websiteUrl + SUPPORT_MATRIX_PATH)} /> : null}
    </div>
  );
}

function ManagedNodes({ cfg, daemon, probe, data, onNewNode }: { cfg: HubConfig; daemon: HostSupervisor | null; probe: ProbeVerdict; data: ReturnType<typeof useDaemonData>; onNewNode?(d: HostSupervisor): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [selected, setSelected] = useState("");
  const [confirm, setConfirm] = useState<LifecycleAction | null>(null);
  const [typed, setTyped] = useState("");
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const rows = daemon ? managedRows(daemonIdOf(daemon), data.nodes ?? [], data.sessions, data.statusRead) : [];
  const row = rows.find((r) => r.nodeId === selected || (!r.nodeId && r.alias === selected)) ?? null;
  const failures = rows.filter((r) => r.failure).length;
  const onlineRows = rows.filter((r) => r.online).length;

  const ask = (action: LifecycleAction) => {
    const blocked = actionBlocker(row, action);
    setResult(blocked ? { ok: false, text: blocked } : null);
    if (!blocked) {
      setTyped("");
      setConfirm(action);
    }
  };
  const run = async (action: LifecycleAction, target: ManagedRow) => {
    setBusy(true);
    setConfirm(null);
    try {
      const reply = await runNodeLifecycleAction(cfg, action, target.node as Parameters<typeof runNodeLifecycleAction>[2]);
      setResult(lifecycleResultText(action, reply as Record<string, unknown>));
      if (reply.ok === true) void data.read();
    } catch (e) {
      setResult({ ok: false, text: redactSecrets(messageOf(e)) });
    } finally {
      setBusy(false);
    }
  };
  const newNode = () => {
    if (data.supervisors === null) return setResult({ ok: false, text: t("daemon.action.listPending") });
    if (probe.kind === "unsupported") return setResult({ ok: false, text: t("daemon.action.listUnsupported") });
    if (daemon && onNewNode) onNewNode(daemon);
  };

  return (
    <section data-testid="daemon-nodes" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      {!data.statusRead ? <Notice text={t("daemon.statusReadFailed")} testId="daemon-status-failed" /> : null}
      {failures > 0 ? <Notice text={t("daemon.failuresFirst", { count: failures })} /> : null}
      {daemon?.online === false && onlineRows > 0 ? <Notice text={t("daemon.offlineButOnline", { count: onlineRows })} /> : null}
      <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
        {ACTIONS.map((action) => (
          <PillButton key={action} label={t(`daemon.action.${action}`)} onPress={() => ask(action)} disabled={busy} testId={`daemon-action-${action}`} />
        ))}
        <div style={{ flex: 1 }} />
        {onNewNode ? <PillButton primary label={t("daemon.action.newNode")} onPress={newNode} testId="daemon-new-node" /> : null}
      </div>
      {confirm && row ? (
        <div role="dialog" data-testid="daemon-confirm" style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 14, display: "flex", flexDirection: "column", gap: 8 }}>
          <strong style={{ color: c.text, fontSize: 14.5 }}>{t(`daemon.action.confirm.${confirm}`)}</strong>
          <span style={{ color: c.textSecondary, fontSize: 13 }}>
            {t(confirm === "start_node" ? "daemon.action.confirmBody.start" : confirm === "delete_node" ? "daemon.action.confirmBody.delete" : "daemon.action.confirmBody.other", { alias: row.alias })}
          </span>
          {confirm === "delete_node" ? (
            <input data-testid="daemon-confirm-alias" value={typed} onChange={(e) => setTyped(e.target.value)} style={{ padding: "6px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontSize: 13 }} />
          ) : null}
          <div style={{ display: "flex", gap: 8 }}>
            <PillButton primary label={t("daemon.action.confirmGo")} onPress={() => void run(confirm, row)} disabled={confirm === "delete_node" && typed !== row.alias} testId="daemon-confirm-go" />
            <PillButton label={t("daemon.action.cancel")} onPress={() => setConfirm(null)} testId="daemon-confirm-cancel" />
          </div>
        </div>
      ) : null}
      {result ? <Notice text={result.text} tone={result.ok ? "muted" : "error"} testId="daemon-action-result" /> : null}
      {data.nodes && rows.length === 0 ? <Notice text={t("daemon.nodesEmpty")} /> : null}
      {rows.length > 0 ? (
        <div role="radiogroup" style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, overflow: "hidden" }}>
          {rows.map((r) => {
            const key = r.nodeId || r.alias;
            const on = key === selected;
            return (
              <button
                key={key}
                type="button"
                role="radio"
                aria-checked={on}
                data-testid="daemon-node-row"
                data-alias={r.alias}
                data-status={r.statusSource}
                onClick={() => setSelected(key)}
                style={{ display: "grid", gridTemplateColumns: "minmax(0,2fr) 1fr 1.2fr 1.4fr", gap: 10, width: "100%", textAlign: "left", padding: "10px 14px", border: "none", borderBottom: `1px solid ${c.border}`, background: on ? c.bg : "transparent", boxShadow: on ? `inset 3px 0 0 ${c.accent}` : "none", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}
              >
                <span style={{ fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis" }}>{r.alias}</span>
                <span style={{ color: c.textSecondary }}>{r.typeText}</span>
                <span style={{ color: c.textSecondary }}>{r.runtime || "—"}</span>
                <span data-testid="daemon-node-status">
                  {r.statusText}
                  {r.failure ? <span style={{ color: c.failed, marginLeft: 6 }}>{t(`daemon.failure.${r.failure}`)}</span> : null}
                </span>
              </button>
            );
          })}
        </div>
      ) : null}
    </section>
  );
}

const OVERVIEW_CSS = `
.daemon-overview-grid { display: grid; grid-template-columns: 1fr; gap: 12px; }
@container (min-width: 520px) { .daemon-overview-grid { grid-template-columns: 47% 47%; justify-content: space-between; } }
@container (min-width: 980px) { .daemon-overview-grid { grid-template-columns: 23% 23% 23% 23%; } }
`;

function Field({ label, value, copy }: { label: string; value: string; copy?: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => (timer.current ? clearTimeout(timer.current) : undefined), []);
  const onCopy = () => {
    if (!copy) return;
    // Inside the click: the clipboard needs the user's gesture.
    void navigator.clipboard?.writeText(copy).then(() => {
      setCopied(true);
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), 1500);
    });
  };
  return (
    <div style={{ display: "flex", gap: 8, fontSize: 12.5, alignItems: "baseline" }}>
      <span style={{ color: c.textSecondary, minWidth: 64 }}>{label}</span>
      <span style={{ color: c.text, fontFamily: MONO_FONT_FAMILY, overflowWrap: "anywhere", flex: 1 }}>{value || "—"}</span>
      {copy ? (
        <button type="button" onClick={onCopy} style={{ border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12 }}>
          {copied ? t("daemon.overview.copied") : t("daemon.overview.copy")}
        </button>
      ) : null}
    </div>
  );
}

function Card({ title, children, testId }: { title: string; children: React.ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <section data-testid={testId} style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 14, display: "flex", flexDirection: "column", gap: 6, minWidth: 0 }}>
      <h3 style={{ margin: 0, fontSize: 14, fontWeight: 650, color: c.text }}>{title}</h3>
      {children}
    </section>
  );
}

// Demonstration values when the Hub has nothing for this daemon yet: they
// show what the overview looks like with gaps, and say so.
const DEMO_TELEMETRY: Record<string, string> = { cpu: "4 核 · 12%", memory: "6.1 / 16 GB", disk: "82 / 256 GB", network: "正常", os: "linux", hostname: "demo-host", ip: "10.0.0.12", user: "agent" };

const DEMO_READINESS: Record<string, unknown> = { "claude-agent-sdk": { state: "ready" }, "codex-app-server": { state: "missing_cli" }, "opencode-cli": { state: "not_logged_in" } };

function telemetryOf(daemon: { host_telemetry?: unknown } | null | undefined): Record<string, string> | null {
  const raw = daemon?.host_telemetry;
  if (!isRecord(raw)) return null;
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(raw)) if (typeof v === "string" || typeof v === "number") out[k] = String(v);
  return out;
}

const RUNTIME_STATES = new Set(["ready", "missing_cli", "not_logged_in", "no_network"]);

function Overview({ cfg, alias, daemon, probe }: { cfg: HubConfig; alias: string; daemon: HostSupervisor | null; probe: ProbeVerdict }) {
  const { t } = useTranslation();
  const desktop = isDesktopShell();
  const [scan, setScan] = useState<DaemonEnvironmentScan | null>(null);
  // What the daemon's own session says, read by "探测环境"; from then on the
  // overview shows that, never the demonstration.
  const [probed, setProbed] = useState<{ telemetry: Record<string, string> | null; readiness: Record<string, unknown> | null } | null>(null);
  const [busy, setBusy] = useState<"" | "scan" | "install">("");
  const [note, setNote] = useState<{ ok: boolean; text: string } | null>(null);
  const reported = probed?.telemetry ?? telemetryOf(daemon);
  const readiness = probed?.readiness ?? (daemon && isRecord(daemon.runtime_readiness) ? daemon.runtime_readiness : null);
  const demo = !probed && !reported && !readiness;
  // Demonstration values only when the daemon reported nothing at all (and
  // the note says so); otherwise only what it did report.
  const tele = reported ?? (demo ? DEMO_TELEMETRY : {});
  const runtimes = readiness ?? (demo ? DEMO_READINESS : {});
  const local = !!daemon && !!scan && isLocalDaemonMatch(daemon, scan);
  const otherLocal = !!daemon && !!scan && scan.profileExists === true && !local;

  const doScan = async () => {
    // The scan holds the native main thread: its busy state is painted first.
    setBusy("scan");
    try {
      const body = await fetchNodeStatus(cfg, alias);
      const session = (body.sessions ?? []).find((x) => text(x.alias) === alias) ?? null;
      setProbed({ telemetry: telemetryOf(session as { host_telemetry?: unknown } | null), readiness: session && isRecord(session.runtime_readiness) ? session.runtime_readiness : null });
    } catch (e) {
      setProbed({ telemetry: null, readiness: null });
      setNote({ ok: false, text: redactSecrets(messageOf(e)) });
    }
    await paintTwice();
    try {
      setScan(await localDaemon.scanLocalDaemon());
    } catch (e) {
      setNote({ ok: false, text: redactSecrets(nativeErrorText(e)) });
    } finally {
      setBusy("");
    }
  };
  const doInstall = async () => {
    setBusy("install");
    setNote(null);
    try {
      const outcome = await localDaemon.installLocalDaemon();
      setNote(outcome.ok ? { ok: true, text: t("daemon.overview.installed", { node: outcome.nodeId ?? "" }) } : { ok: false, text: t("daemon.overview.installFailed", { error: redactSecrets(outcome.error ?? "") }) });
    } catch (e) {
      setNote({ ok: false, text: t("daemon.overview.installFailed", { error: redactSecrets(nativeErrorText(e)) }) });
    }
    setBusy("");
    await doScan();
  };

  const localState = !scan ? "" : !scan.supported ? t("daemon.overview.local.unsupported") : scan.profileExists ? t("daemon.overview.local.ready", { node: scan.nodeId ?? scan.daemonName ?? "" }) : t("daemon.overview.local.missing");
  const tool = (x: { path: string; version?: string | null } | null | undefined) => (x ? [x.version, x.path].filter(Boolean).join(" · ") : "");

  return (
    <section data-testid="daemon-overview" data-demo={demo ? "1" : "0"} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <style>{OVERVIEW_CSS}</style>
      {probe.kind === "missing" ? <Notice text={t("daemon.overview.unlisted")} testId="daemon-overview-note" /> : null}
      {probe.kind === "several" ? <Notice text={t("daemon.overview.several")} tone="error" testId="daemon-overview-note" /> : null}
      {daemon?.online === false ? <Notice text={t("daemon.overview.offline")} /> : null}
      {demo && probe.kind === "ok" ? <Notice text={t("daemon.overview.demo")} testId="daemon-overview-demo" /> : null}
      {!desktop ? <Notice text={t("daemon.overview.webOnly")} /> : null}
      {desktop ? (
        <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
          <PillButton label={busy === "scan" ? t("daemon.overview.probing") : t("daemon.overview.probe")} onPress={() => void doScan()} disabled={!!busy || probe.kind === "several"} testId="daemon-probe" />
          {local ? <PillButton primary label={busy === "install" ? t("daemon.overview.installing") : t("daemon.overview.install")} onPress={() => void doInstall()} disabled={!!busy} testId="daemon-install" /> : null}
          {localState ? (
            <span data-testid="daemon-local-state" style={{ fontSize: 12.5, color: theme.colors.textSecondary }}>
              {t("daemon.overview.localState", { state: localState })}
            </span>
          ) : null}
        </div>
      ) : null}
      {otherLocal ? <Notice text={t("daemon.overview.otherLocal")} testId="daemon-other-local" /> : null}
      {note ? <Notice text={note.text} tone={note.ok ? "muted" : "error"} testId="daemon-install-result" /> : null}
      <div className="daemon-overview-grid" data-testid="daemon-overview-grid">
        <Card title={t("daemon.overview.resources")}>
          <Field label={t("daemon.overview.cpu")} value={tele.cpu ?? ""} />
          <Field label={t("daemon.overview.memory")} value={tele.memory ?? ""} />
          <Field label={t("daemon.overview.disk")} value={tele.disk ?? ""} />
          <Field label={t("daemon.overview.network")} value={tele.network ?? ""} />
        </Card>
        <Card title={t("daemon.overview.system")} testId="daemon-system">
          <Field label={t("daemon.overview.os")} value={tele.os ?? text(daemon?.host_platform)} />
          <Field label={t("daemon.overview.hostname")} value={tele.hostname ?? text(daemon?.hostname)} />
          <Field label={t("daemon.overview.address")} value={tele.ip ?? ""} />
          <Field label={t("daemon.overview.user")} value={tele.user ?? ""} />
        </Card>
        <Card title={t("daemon.overview.toolchain")} testId="daemon-toolchain">
          <Field label="Node.js" value={local ? tool(scan?.node) : (tele.node ?? "")} copy={local ? undefined : "node --version"} />
          <Field label="npm" value={local ? tool(scan?.npm) : (tele.npm ?? "")} copy={local ? undefined : "npm --version"} />
          <Field label="ravo CLI" value={local ? tool(scan?.ravo) : (tele.ravo ?? "")} copy={local ? undefined : "ravo --version"} />
          <Field label="agent-node" value={local ? tool(scan?.agentNode) : (tele.agent_node ?? "")} copy={local ? undefined : "ravo doctor"} />
        </Card>
        <Card title={t("daemon.overview.runtimes")} testId="daemon-runtimes">
          {Object.entries(runtimes).map(([id, entry]) => {
            const s = isRecord(entry) ? text(entry.state) : "";
            return <Field key={id} label={id} value={t(`daemon.runtime.${RUNTIME_STATES.has(s) ? s : "unknown"}`)} />;
          })}
        </Card>
      </div>
    </section>
  );
}

function DaemonSkills({ cfg, alias, daemon, nodes }: { cfg: HubConfig; alias: string; daemon: HostSupervisor | null; nodes: HubNode[] | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [status, setStatus] = useState<"loading" | "error" | HubSession[]>("loading");
  const seq = useRef(0);
  const read = useCallback(async () => {
    const mine = ++seq.current;
    try {
      const body = await fetchNodeStatus(cfg, alias);
      if (mine === seq.current) setStatus(body.sessions ?? []);
    } catch {
      if (mine === seq.current) setStatus("error");
    }
  }, [cfg, alias]);
  usePoll(read, DAEMON_POLL_MS, [read]);
  const id = daemon ? daemonIdOf(daemon) : "";
  const nodeFound = !!id && (nodes ?? []).some((n) => text(n.node_id) === id);
  const view = daemonSkillsView({ nodeFound: nodes === null ? true : nodeFound, status, supervisorOffline: daemon?.online === false });
  return (
    <section data-testid="daemon-skills" data-view={view.kind} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <h3 style={{ margin: 0, fontSize: 15, color: c.text }}>{t("daemon.skills.title")}</h3>
      {view.kind === "ready" ? (
        <NodeSkillsView cfg={cfg} alias={alias} nodeId={id || null} session={view.session} />
      ) : (
        <div style={{ display: "flex", gap: 10, alignItems: "center", flexWrap: "wrap" }}>
          <Notice text={t(`daemon.skills.${view.kind}`)} testId="daemon-skills-reason" />
          {view.retry ? <PillButton label={t("daemon.retry")} onPress={() => void read()} testId="daemon-skills-retry" /> : null}
        </div>
      )}
    </section>
  );
}

// The providers and models of this daemon's runtimes: what it reported
// itself, then what the Hub lists for the network.
function MachineProviders({ cfg, daemon, listedDaemon }: { cfg: HubConfig; daemon: HostSupervisor | null; listedDaemon: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [listed, setListed] = useState<ListProvidersResult | null>(null);
  useEffect(() => {
    let live = true;
    listProviders(cfg).then(
      (r) => live && setListed(r),
      (e: unknown) => live && setListed({ kind: "error", error: messageOf(e) }),
    );
    return () => {
      live = false;
    };
  }, [cfg]);
  const { state, rows, unlisted } = machineProvidersView({ daemonListed: listedDaemon, readiness: daemon?.runtime_readiness, listed });
  return (
    <section data-testid="daemon-machine-providers" data-state={state} style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 14, display: "flex", flexDirection: "column", gap: 6 }}>
      <h3 style={{ margin: 0, fontSize: 14, fontWeight: 650, color: c.text }}>{t("daemon.providers.title")}</h3>
      {state !== "ok" ? <span data-testid="daemon-machine-providers-note" style={{ fontSize: 12.5, color: c.textSecondary }}>{t(`daemon.providers.${state}`)}</span> : null}
      {unlisted && state !== "unlisted" ? <span data-testid="daemon-machine-providers-unlisted" style={{ fontSize: 12.5, color: c.textSecondary }}>{t("daemon.providers.unlisted")}</span> : null}
      {rows.map((r) => (
        <Field key={`${r.source}:${r.runtime}`} label={r.runtime} value={r.items.join(" · ")} />
      ))}
    </section>
  );
}
