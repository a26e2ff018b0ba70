// Handing a node that was started by hand over to a daemon on its machine,
// and starting or stopping it afterwards: which daemons may take it, how a
// request's status and the node's own fields read as an outcome, and the
// refusal texts.
import { t } from "#/i18n/translate";
import { sanitizeMcpErrorText } from "#/features/nodeMcp/model";
import { ADOPT_REFUSAL_COPY } from "./refusalCopy";
import "./texts";

type Row = Record<string, unknown>;
const isRow = (v: unknown): v is Row => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v : "");

export type OpKind = "adopt" | "start" | "stop";

export interface HostingNode {
  node_id?: unknown;
  hostname?: unknown;
  managed?: unknown;
  adoption?: unknown;
  lifecycle_state?: unknown;
}

const adoptionOf = (node: HostingNode): Row => (isRow(node.adoption) ? node.adoption : {});

export const adoptionSupported = (node: HostingNode): boolean => ["none", "adopted", "created"].includes(str(node.managed)) && isRow(node.adoption);

export const isAdopted = (node: HostingNode): boolean => adoptionSupported(node) && (node.managed === "adopted" || adoptionOf(node).status === "active");

const hostKey = (h: unknown): string => str(h).trim().toLowerCase().split(".")[0] ?? "";

export const sameHost = (a: unknown, b: unknown): boolean => {
  const x = hostKey(a);
  return x !== "" && x === hostKey(b);
};

export type DaemonListResult = { ok: true; daemons: Row[]; empty?: EmptyReason } | { ok: false; error: string };
export type EmptyReason = "host_unknown" | "no_daemon_on_host" | "host_daemon_offline" | "host_daemon_not_capable";

export const daemonsOnHost = (daemons: readonly Row[], hostname: unknown): Row[] => daemons.filter((d) => sameHost(d.hostname, hostname));

export function adoptDaemonList(supervisors: { ok: true; daemons: Row[] } | { ok: false; error?: string }, node: HostingNode): DaemonListResult {
  if (!supervisors.ok) return { ok: false, error: supervisors.error || "unknown" };
  if (!hostKey(node.hostname)) return { ok: true, daemons: [], empty: "host_unknown" };
  const onHost = daemonsOnHost(supervisors.daemons, node.hostname);
  if (onHost.length === 0) return { ok: true, daemons: [], empty: "no_daemon_on_host" };
  const online = onHost.filter((d) => d.online !== false);
  if (online.length === 0) return { ok: true, daemons: [], empty: "host_daemon_offline" };
  const capable = online.filter((d) => d.adopt_capable === true);
  if (capable.length === 0) return { ok: true, daemons: [], empty: "host_daemon_not_capable" };
  return { ok: true, daemons: capable };
}

export function adoptEmptyMessage(reason: EmptyReason | undefined, host: string): string {
  return reason ? t(`nodeHosting.empty.${reason}`, { host }) : t("nodeHosting.empty.default");
}

export type Outcome = "pending" | "success" | "failed";

export function adoptionOutcome(kind: OpKind | "delete", status: unknown): Outcome {
  if (status === "pending" || status === "delivered") return "pending";
  const done = { adopt: "active", start: "started", stop: "stopped", delete: "deleted" }[kind];
  return status === done ? "success" : "failed";
}

const GROUPS: ReadonlyArray<[readonly string[], string]> = [
  [["adopt_explicit_private_socket_required"], "nodeHosting.refusal.privateSocket"],
  [["adopt_start_evidence_missing", "adopt_stop_evidence_missing", "adopt_process_generation_changed"], "nodeHosting.refusal.evidence"],
  [["adopt_active_binding_required", "adopt_binding_revoked_during_start", "adopt_binding_unavailable"], "nodeHosting.refusal.binding"],
  [["adopt_forbidden", "user_token_required"], "nodeHosting.refusal.forbidden"],
  [["invalid_workdir", "adopt_workdir_outside_roots", "adopt_roots_not_configured"], "nodeHosting.refusal.workdir"],
  [["adopted_restart_requires_daemon"], "nodeHosting.refusal.restart"],
];

// A code of the table speaks for itself; the groups only catch what the
// table does not know. A code is shown only in its plain form, so a daemon's
// free text never reaches the screen as a "code".
export function adoptionError(code: unknown, language: "zh" | "en"): string {
  const c = str(code).trim();
  const own = Object.hasOwn(ADOPT_REFUSAL_COPY, c) ? ADOPT_REFUSAL_COPY[c] : undefined;
  if (own) return own[language];
  for (const [codes, key] of GROUPS) if (codes.includes(c)) return t(key);
  if (/^[a-z0-9_]{1,64}$/.test(c)) return t("nodeHosting.refusal.code", { code: sanitizeMcpErrorText(c) });
  return t("nodeHosting.refusal.other");
}

export interface Baseline {
  adoptionRequestId: string;
  adoptionStatus: string;
  lifecycleState: string;
}

export const baselineOf = (node: HostingNode): Baseline => ({
  adoptionRequestId: str(adoptionOf(node).request_id),
  adoptionStatus: str(adoptionOf(node).status),
  lifecycleState: str(node.lifecycle_state),
});

const UP = ["active", "running", "online"];
const DOWN = ["stopped", "offline"];

export type NodeReading = { outcome: "pending"; requestId?: string } | { outcome: "success"; message: string } | { outcome: "failed"; code: string } | { outcome: "uncertain"; inFlight: boolean };

// What the node's own fields say about an operation whose request id is not
// known: a fresh adoption request, an adopted node, a refusal; for start and
// stop the lifecycle state, judged against the state before the operation.
export function readOpFromNode(op: { kind: OpKind; requestId?: string; baseline: Baseline; sawInFlight: boolean }, node: HostingNode): NodeReading {
  const b = op.baseline;
  if (op.kind === "adopt") {
    const a = adoptionOf(node);
    const rid = str(a.request_id);
    if (isAdopted(node)) return { outcome: "success", message: t("nodeHosting.adopted") };
    if (a.status === "refused" && rid && (rid === op.requestId || rid !== b.adoptionRequestId)) return { outcome: "failed", code: str(a.error) };
    if ((a.status === "pending" || a.status === "delivered") && rid && rid !== b.adoptionRequestId) return { outcome: "pending", requestId: rid };
    return { outcome: "uncertain", inFlight: op.sawInFlight };
  }
  const state = str(node.lifecycle_state);
  const wanted = op.kind === "start" ? UP : DOWN;
  const opposite = op.kind === "start" ? DOWN : UP;
  if (state === (op.kind === "start" ? "starting" : "stopping")) return { outcome: "uncertain", inFlight: true };
  if (state === (op.kind === "start" ? "start_failed" : "stop_failed") && (op.sawInFlight || state !== b.lifecycleState)) return { outcome: "failed", code: state };
  if (wanted.includes(state) && (op.sawInFlight || !wanted.includes(b.lifecycleState))) return { outcome: "success", message: t("nodeHosting.done") };
  if (opposite.includes(state) && op.sawInFlight) return { outcome: "failed", code: op.kind === "start" ? "start_failed" : "stop_failed" };
  return { outcome: "uncertain", inFlight: op.sawInFlight };
}

export type SetupView =
  | { kind: "busy"; text: string }
  | { kind: "uncertain" }
  | { kind: "collapsed" }
  | { kind: "checking" }
  | { kind: "failed"; error: string }
  | { kind: "empty"; text: string }
  | { kind: "ready"; daemons: Row[]; chosen: string; canSubmit: boolean };

export function resolveAdoptSetupView(input: {
  op: { phase: "submitting" | "pending" | "uncertain"; kind: OpKind } | null;
  open: boolean;
  list: DaemonListResult | null;
  host: string;
  chosen: string;
  workdir: string;
}): SetupView {
  const { op, list } = input;
  if (op && op.phase !== "uncertain") {
    const text = op.phase === "pending" ? t("nodeHosting.pending") : op.kind === "adopt" ? t("nodeHosting.submittingAdopt") : t("nodeHosting.submitting");
    return { kind: "busy", text };
  }
  if (op) return { kind: "uncertain" };
  if (!input.open) return { kind: "collapsed" };
  if (!list) return { kind: "checking" };
  if (!list.ok) return { kind: "failed", error: sanitizeMcpErrorText(list.error) };
  if (list.daemons.length === 0) return { kind: "empty", text: adoptEmptyMessage(list.empty, input.host) };
  const chosen = reconcileSelectedDaemon(list.daemons, input.chosen);
  return { kind: "ready", daemons: list.daemons, chosen, canSubmit: chosen !== "" && input.workdir.trim() !== "" };
}

// A single daemon is chosen by itself; a choice that left the list is dropped.
export function reconcileSelectedDaemon(daemons: readonly Row[], chosen: string): string {
  if (daemons.length === 1) return str(daemons[0]?.daemon_node_id);
  return daemons.some((d) => d.daemon_node_id === chosen) ? chosen : "";
}

export type ControlMode = "managed" | "adopted" | "unmanaged";

export interface ControlView {
  mode: ControlMode;
  canStart: boolean;
  canStop: boolean;
  restartDisabled: string;
  nextStepAdopt: boolean;
}

export function nodeControlView(node: HostingNode, daemonsOnItsHost: number): ControlView {
  const adopted = isAdopted(node);
  const mode: ControlMode = adopted ? "adopted" : node.managed === "created" ? "managed" : "unmanaged";
  const state = str(node.lifecycle_state);
  const up = UP.includes(state) || state === "starting";
  return {
    mode,
    canStart: mode !== "unmanaged" && !up,
    canStop: mode !== "unmanaged" && up,
    restartDisabled: adopted ? t("nodeHosting.restartReason") : mode === "unmanaged" ? t("nodeHosting.unmanagedNotice") : "",
    nextStepAdopt: mode === "unmanaged" && adoptionSupported(node) && daemonsOnItsHost > 0,
  };
}
