// "From an existing project or session": which nodes of this machine can
// read its projects and sessions, what the launcher shows when none can, and
// the start of a stopped one with its short wait. The state of each scope
// lives in this module's memory only: its key holds the account token.
import { isObject, type Doc } from "#/hub/doc";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { HubNode } from "#/hub/nodes/cache";
import { isOpenCodeV2Node } from "#/hub/opencodeV2Provider";
import { lifecycleErrorText, START_OUTCOME_TEXT } from "#/features/nodePage/lifecycle";
import { tz } from "#/features/nodePage/zhTexts";
import { t } from "#/i18n/translate";
import { PassLoop, type PassDeps, type PassTiming } from "./passLoop";
import "./texts";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export type SourceState = "running" | "stopped" | "unknown" | "starting";

export interface WizardSource {
  nodeId: string;
  alias: string;
  workdir: string;
  model: string;
  state: SourceState;
  // May be started from here: the Hub controls its lifecycle and it is managed or adopted.
  startable: boolean;
  lifecycleDaemonId: string;
}

const RUNNING = new Set(["active", "running", "online"]);
const STOPPED = new Set(["stopped", "stopping", "stop_failed", "start_failed", "deleted", "archived", "offline"]);

const nodeDaemon = (n: HubNode): string => text(n.lifecycle_daemon_node_id) || text(n.daemon_node_id);
const lifecycleState = (n: HubNode): string => (text(n.lifecycle_state) || text(n.status)).toLowerCase();

export function sourceState(n: HubNode, readOk: boolean): SourceState {
  const s = lifecycleState(n);
  if (RUNNING.has(s) || readOk) return "running";
  if (s === "starting") return "starting";
  if (STOPPED.has(s)) return "stopped";
  return "unknown";
}

// The node's working directory: the config path up to its ".ravo" folder.
export function sourceWorkdir(n: HubNode): string {
  const path = text(n.config_path);
  const at = path.indexOf("/.ravo/");
  return at > 0 ? path.slice(0, at) : "";
}

const isPluginRuntime = (n: HubNode) => /plugin/i.test(text(n.runtime) || text(n.agent));
const isManagedOrAdopted = (n: HubNode) => n.managed === "created" || n.managed === "adopted" || (isObject(n.adoption) && n.adoption.status === "active");

const RANK: Record<SourceState, number> = { running: 1, unknown: 2, starting: 3, stopped: 4 };
const collator = new Intl.Collator("zh");

export interface SourceCheck {
  sources: WizardSource[];
  // OpenCode V2 nodes of other daemons on the same host: there, but not readable through this daemon.
  unbound: number;
}

export function wizardSources(nodes: readonly HubNode[], daemon: { daemonId: string; hostname: string }, memory: { lastOk?: string; readOk?: ReadonlySet<string> } = {}): SourceCheck {
  const host = daemon.hostname.trim().toLowerCase();
  const v2 = nodes.filter((n) => isOpenCodeV2Node(n) && !isPluginRuntime(n));
  const own = v2.filter((n) => nodeDaemon(n) === daemon.daemonId);
  const unbound = host ? v2.filter((n) => nodeDaemon(n) !== daemon.daemonId && text(n.hostname).toLowerCase() === host).length : 0;
  const sources = own.map(
    (n): WizardSource => ({
      nodeId: text(n.node_id),
      alias: text(n.alias) || text(n.node_id),
      workdir: sourceWorkdir(n),
      model: text(n.model),
      state: sourceState(n, memory.readOk?.has(text(n.node_id)) ?? false),
      startable: n.lifecycle_controllable === true && isManagedOrAdopted(n),
      lifecycleDaemonId: nodeDaemon(n),
    }),
  );
  sources.sort(
    (a, b) =>
      Number(b.nodeId === memory.lastOk) - Number(a.nodeId === memory.lastOk) ||
      RANK[a.state] - RANK[b.state] ||
      collator.compare(a.alias, b.alias) ||
      (a.nodeId < b.nodeId ? -1 : a.nodeId > b.nodeId ? 1 : 0),
  );
  return { sources, unbound };
}

export const usableSource = (s: WizardSource): boolean => s.state === "running" || s.state === "unknown";

export type LauncherView =
  | { kind: "checking" }
  | { kind: "failed" }
  | { kind: "browse"; source: WizardSource; usable: WizardSource[] }
  | { kind: "stopped"; stopped: WizardSource[] }
  | { kind: "unbound" }
  | { kind: "none" };

export function launcherView(check: SourceCheck | "checking" | "failed", chosen?: string): LauncherView {
  if (check === "checking" || check === "failed") return { kind: check };
  const usable = check.sources.filter(usableSource);
  if (usable.length) return { kind: "browse", source: usable.find((s) => s.nodeId === chosen) ?? usable[0], usable };
  if (check.sources.length) return { kind: "stopped", stopped: check.sources };
  return check.unbound > 0 ? { kind: "unbound" } : { kind: "none" };
}

// The line under the entry in the form.
export function entrySubtitle(view: LauncherView): string {
  switch (view.kind) {
    case "checking":
      return t("nodeWizard.source.checking");
    case "browse":
      return t("nodeWizard.source.canBrowse");
    case "stopped":
      return t("nodeWizard.source.startFirst");
    case "failed":
      return t("nodeWizard.source.checkFailed");
    default:
      return t("nodeWizard.source.cannotRead");
  }
}

export function stoppedBody(stopped: readonly WizardSource[]): string {
  const first = stopped[0]?.alias ?? "";
  return stopped.length === 1 ? t("nodeWizard.source.stoppedOne", { alias: first }) : t("nodeWizard.source.stoppedMany", { count: stopped.length, alias: first });
}

// ---- memory per scope ----

export const sourceScopeKey = (s: { serverUrl: string; token: string; networkId?: string | null; daemonId: string }): string =>
  JSON.stringify([s.serverUrl.replace(/\/+$/, ""), s.token, s.networkId ?? "", s.daemonId]);

export interface SourceMemory {
  lastOk?: string;
  readOk: Set<string>;
  // The start still unconfirmed, by node id: no other start is offered meanwhile.
  startingNode?: string;
  startingAlias?: string;
  // The last node list read, shown at once on a return while it is read again.
  nodes?: HubNode[];
}

const memories = new Map<string, SourceMemory>();
export function sourceMemory(key: string): SourceMemory {
  let m = memories.get(key);
  if (!m) {
    m = { readOk: new Set() };
    memories.set(key, m);
  }
  return m;
}
registerClearMemoryCacheHook(() => memories.clear());

// A directory read through a source succeeded: it is running, and tried first next time.
export function noteSourceRead(key: string, nodeId: string): void {
  const m = sourceMemory(key);
  m.readOk.add(nodeId);
  m.lastOk = nodeId;
}

// ---- starting a stopped source ----

export const SOURCE_START_TIMING: PassTiming = { firstMs: 1500, passMs: 1500, limitMs: 15000 };

export type StartResult = { kind: "confirmed" } | { kind: "failed"; text: string } | { kind: "timeout"; text: string } | { kind: "cancelled" };

export interface SourceStartDeps extends PassDeps {
  start(): Promise<Doc>;
  // The start request as the Hub keeps it, or null when it has none.
  readRequest(requestId: string): Promise<Doc | null>;
  readNodes(): Promise<readonly HubNode[]>;
}

const WAITING = new Set(["pending", "delivered"]);

// One start: the request's status decides first, the node list second.
export async function runSourceStart(source: Pick<WizardSource, "nodeId" | "alias">, deps: SourceStartDeps, onLoop?: (loop: PassLoop<StartResult>) => void): Promise<StartResult> {
  let reply: Doc;
  try {
    reply = await deps.start();
  } catch (error) {
    return { kind: "failed", text: error instanceof Error && error.message ? error.message : lifecycleErrorText("start", {}) };
  }
  if (reply.ok !== true) return { kind: "failed", text: lifecycleErrorText("start", reply) };
  const requestId = text(reply.request_id);
  const loop = new PassLoop<StartResult>(SOURCE_START_TIMING, deps, async () => {
    if (requestId) {
      const request = await deps.readRequest(requestId).catch(() => null);
      const status = text(request?.status);
      if (status === "started") return { kind: "confirmed" };
      if (status && !WAITING.has(status)) return { kind: "failed", text: lifecycleErrorText("start", request ?? {}) };
    }
    const node = (await deps.readNodes()).find((n) => text(n.node_id) === source.nodeId);
    const state = node ? lifecycleState(node) : "";
    if (RUNNING.has(state)) return { kind: "confirmed" };
    if (state === "start_failed") return { kind: "failed", text: tz(START_OUTCOME_TEXT.failed) };
    return null;
  });
  onLoop?.(loop);
  const outcome = await loop.run();
  if (outcome.kind === "done") return outcome.value;
  if (outcome.kind === "cancelled") return { kind: "cancelled" };
  return { kind: "timeout", text: t("nodeWizard.source.startTimeout", { alias: source.alias }) };
}
