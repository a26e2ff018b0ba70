// The local daemon set-up card's rules: what the scan says about each tool,
// what stops an installation, how the Hub sees the daemon, and the retry
// that installs only when the daemon is not already serving.
import { autoDaemonPlan, buildLocalDaemonFailure, type LocalDaemonFailure } from "#/features/localHub/firstRunDaemon";
import type { DaemonEnvironmentScan, DaemonInstallOutcome } from "#/local/localDaemon";
import { maskUrlsInText } from "#/hub/account/mask";
import { redactSecrets } from "#/platform/redact";
import { t } from "#/i18n/translate";
import "./texts";

type Tool = DaemonEnvironmentScan["node"];

export function nodeVersionOk(version: unknown): boolean {
  if (typeof version !== "string") return false;
  const [major, minor] = version
    .trim()
    .replace(/^v/, "")
    .split(".")
    .map((part) => {
      const n = Number.parseInt(part, 10);
      return Number.isNaN(n) ? 0 : n;
    });
  return (major ?? 0) > 22 || ((major ?? 0) === 22 && (minor ?? 0) >= 13);
}

export const toolText = (tool: Tool | undefined): string => (tool ? `${tool.version || "?"} · ${tool.path}` : t("localSetup.tool.missing"));

export type RowState = "ok" | "bad" | "missing";
export interface ChecklistRow {
  key: "node" | "npm" | "ravo" | "agentNode" | "daemon";
  label: string;
  state: RowState;
  detail: string;
}

export function daemonChecklist(scan: DaemonEnvironmentScan): ChecklistRow[] {
  const systemOk = !!scan.node && nodeVersionOk(scan.node.version);
  const privateOk = !!scan.privateNode && nodeVersionOk(scan.privateNode.version);
  const node: ChecklistRow = {
    key: "node",
    label: "Node.js ≥ 22.13",
    state: systemOk || privateOk ? "ok" : scan.node ? "bad" : "missing",
    detail: systemOk
      ? toolText(scan.node)
      : privateOk
        ? t("localSetup.check.privateTool", { tool: toolText(scan.privateNode) })
        : scan.node
          ? t("localSetup.check.nodeTooOld", { tool: toolText(scan.node) })
          : t("localSetup.check.nodeMissing"),
  };
  const npm: ChecklistRow = {
    key: "npm",
    label: "npm",
    state: (systemOk && !!scan.npm) || privateOk ? "ok" : "missing",
    detail: systemOk && scan.npm ? toolText(scan.npm) : privateOk ? t("localSetup.check.npmPrivate") : t("localSetup.check.npmWithNode"),
  };
  const ravo: ChecklistRow = {
    key: "ravo",
    label: "ravo CLI",
    state: scan.ravo ? (scan.ravoCompatible === false ? "bad" : "ok") : "missing",
    detail: scan.ravo ? toolText(scan.ravo) + (scan.ravoCompatible === false ? t("localSetup.check.ravoIncompatible") : "") : t("localSetup.check.ravoMissing"),
  };
  const agentNode: ChecklistRow = {
    key: "agentNode",
    label: t("localSetup.check.agentNodeLabel"),
    state: scan.agentNode ? (scan.agentNodeCompatible === false ? "bad" : "ok") : "missing",
    detail: scan.agentNode
      ? t("localSetup.check.privateTool", { tool: toolText(scan.agentNode) }) + (scan.agentNodeCompatible === false ? t("localSetup.check.agentNodeIncompatible") : "")
      : scan.agentNodeOnPath
        ? t("localSetup.check.agentNodeOnPath", { path: scan.agentNodeOnPath })
        : t("localSetup.check.agentNodeMissing"),
  };
  const daemon: ChecklistRow = {
    key: "daemon",
    label: t("localSetup.check.daemonLabel"),
    state: scan.profileExists ? "ok" : "missing",
    detail: scan.profileExists
      ? `${scan.daemonName ?? ""} · ${scan.nodeId || t("localSetup.check.noNodeId")}`
      : t("localSetup.check.daemonMissing", { dir: scan.daemonDir ?? "" }),
  };
  return [node, npm, ravo, agentNode, daemon];
}

export function installBlocker(scan: DaemonEnvironmentScan | null): string | null {
  if (!scan) return null;
  if (!scan.supported) return scan.reason || t("localSetup.unsupported");
  if (!scan.hubEndpoint) return t("localSetup.hubNotRunning");
  return null;
}

export const afterAutoDaemon = (input: { skipped: boolean; report?: DaemonInstallOutcome | null }): "agents" | "picker" =>
  input.skipped || input.report?.ok ? "agents" : "picker";

// ---- the Hub's view ------------------------------------------------------

type Row = Record<string, unknown>;
export type Settled<T> = { ok: true; value: T } | { ok: false; error: string };

export interface HubViewInput {
  nodeId: string | null;
  alias: string | null;
  sessions: Settled<Row[]>;
  nodes: Settled<Row[]>;
  supervisors: Settled<Row[]>;
}

export type HubVerdict = "ok" | "offline" | "blocked" | "unconfirmed" | "wrong_role" | "revoked" | "other_network" | "not_registered";

export interface HubView {
  ok: boolean;
  lines: [string, string, string];
  verdict: HubVerdict;
  text: string;
}

const s = (v: unknown): string => (typeof v === "string" ? v : "");

export function hubDaemonView(input: HubViewInput): HubView {
  const { nodeId, alias } = input;
  const session = input.sessions.ok ? input.sessions.value.find((row) => alias && s(row.alias) === alias) : undefined;
  const line1 = !input.sessions.ok
    ? t("localSetup.view.sessionsError", { error: input.sessions.error })
    : session
      ? t("localSetup.view.session", { status: s(session.status) || "?", version: s(session.version) || "?" })
      : t("localSetup.view.noSession");

  const nodeRow = input.nodes.ok && nodeId ? input.nodes.value.find((row) => s(row.node_id) === nodeId) : undefined;
  const snapshot = nodeRow && typeof nodeRow.config_snapshot === "object" && nodeRow.config_snapshot ? (nodeRow.config_snapshot as Row) : null;
  const role = snapshot && s(snapshot.role) ? s(snapshot.role) : nodeRow ? s(nodeRow.role) : "";
  let line2: string;
  if (!input.nodes.ok) line2 = t("localSetup.view.nodesError", { error: input.nodes.error });
  else if (!nodeId) line2 = t("localSetup.view.noLocalId");
  else if (nodeRow) {
    line2 = t("localSetup.view.nodeRow", { role: role || t("localSetup.view.noRole") });
    if (s(nodeRow.lifecycle_state)) line2 += ` · ${s(nodeRow.lifecycle_state)}`;
  } else line2 = t("localSetup.view.noNodeRow", { nodeId });

  const supervisor = input.supervisors.ok
    ? input.supervisors.value.find((row) => (nodeId ? s(row.daemon_node_id) === nodeId : !!alias && s(row.alias) === alias))
    : undefined;
  const online = supervisor ? supervisor.online === true || s(supervisor.status) === "online" : false;
  const line3 = !input.supervisors.ok
    ? t("localSetup.view.supervisorsError", { error: input.supervisors.error })
    : supervisor
      ? t("localSetup.view.listed", { state: online ? "(online)" : "(offline)" })
      : t("localSetup.view.notListed");

  const ok = !!supervisor && online && supervisor.can_create_nodes === true;
  let verdict: HubVerdict;
  if (ok) verdict = "ok";
  else if (supervisor && !online) verdict = "offline";
  else if (supervisor && s(supervisor.create_nodes_blocked_reason)) verdict = "blocked";
  else if (supervisor) verdict = "unconfirmed";
  else if (session && nodeRow && role !== "host_supervisor") verdict = "wrong_role";
  else if (session && nodeRow) verdict = "revoked";
  else if (session) verdict = "other_network";
  else verdict = "not_registered";
  const text =
    verdict === "blocked"
      ? t("localSetup.verdict.blocked", { reason: s(supervisor?.create_nodes_blocked_reason) })
      : verdict === "wrong_role"
        ? t("localSetup.verdict.wrong_role", { role: role || t("localSetup.view.emptyRole") })
        : t(`localSetup.verdict.${verdict}`);
  return { ok, lines: [line1, line2, line3], verdict, text };
}

// ---- the retry ---------------------------------------------------------

export type RetryOutcome =
  | { kind: "blocked"; blocker: string; scan: DaemonEnvironmentScan }
  | { kind: "already_ready"; nodeId: string; scan: DaemonEnvironmentScan; view: HubView }
  | { kind: "installed"; report: DaemonInstallOutcome; scan: DaemonEnvironmentScan | null; view: HubView | null }
  | { kind: "failed"; failure: LocalDaemonFailure; report: DaemonInstallOutcome | null; scan: DaemonEnvironmentScan | null; view: HubView | null };

export interface RetryDeps {
  scan(): Promise<DaemonEnvironmentScan>;
  install(): Promise<DaemonInstallOutcome>;
  hubView(scan: DaemonEnvironmentScan): Promise<HubView>;
  onInstall?(): void | Promise<void>;
  now?: () => number;
}

// Installs only what is missing: a daemon that is set up and serving the
// Hub is left as it is.
export async function runIdempotentLocalDaemonRetry(deps: RetryDeps): Promise<RetryOutcome> {
  const now = deps.now ?? Date.now;
  let scan: DaemonEnvironmentScan;
  try {
    scan = await deps.scan();
  } catch (error) {
    return { kind: "failed", failure: buildLocalDaemonFailure({ phase: "scan", error, now: now() }), report: null, scan: null, view: null };
  }
  const blocker = installBlocker(scan);
  if (blocker) return { kind: "blocked", blocker, scan };
  if (autoDaemonPlan(scan) === "ready" && scan.nodeId) {
    const view = await deps.hubView(scan).catch(() => null);
    if (view?.ok) return { kind: "already_ready", nodeId: scan.nodeId, scan, view };
  }
  let report: DaemonInstallOutcome;
  try {
    await deps.onInstall?.();
    report = await deps.install();
  } catch (error) {
    return { kind: "failed", failure: buildLocalDaemonFailure({ phase: "install", scan, error, now: now() }), report: null, scan, view: null };
  }
  const after = await deps.scan().catch(() => null);
  const view = after ? await deps.hubView(after).catch(() => null) : null;
  if (report?.ok) return { kind: "installed", report, scan: after, view };
  return { kind: "failed", failure: buildLocalDaemonFailure({ phase: "install", scan, report, now: now() }), report, scan: after, view };
}

// What the card may show of a text from native or the Hub: addresses
// masked and credentials redacted (step output can quote a credentialed URL).
export const shownText = (text: string): string => redactSecrets(maskUrlsInText(text));
