// Where the model editor's list comes from, first that applies: the live
// OpenCode V2 catalogue (queued through the Hub, read once a second up to 15
// times), what the node reported, the runtime's own lists, or the current
// model alone. The catalogue is cached so the list shows at once.
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes, type HubNode, type HubSession } from "#/hub/nodes/cache";
import { compareNodeVersion } from "#/hub/nodeRequest";
import { isOpenCodeV2Node } from "#/hub/opencodeV2Provider";
import { pollOpenCodeCatalog, queueOpenCodeCatalog, type CatalogReply } from "#/hub/nodeOps";
import { defaultSleep } from "#/hub/opencodeV2Provider";
import { t } from "#/i18n/translate";
import { cleanCatalogSnapshot, getScopedCatalogCache, scopedCatalogKey, setScopedCatalogCache, type CatalogSnapshot } from "./catalogCache";
import type { NodeHotConfig } from "./hotConfig";
import { paletteCatalogModels, paletteModelsFromIds, type PaletteModel } from "./palette";
import "./texts";

const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
export const CATALOG_POLL_MS = 1000;
export const CATALOG_MAX_POLLS = 15;
// Older agent-nodes do not report their OpenCode catalogue by themselves.
export const CATALOG_MIN_AGENT_NODE = "2.5.0-preview.160";
export const CATALOG_RETRY_MS = 20000;

export interface ModelList {
  models: PaletteModel[] | null;
  snapshot: CatalogSnapshot | null;
  note: string | null;
  // The list is the machine's own (a current model missing from it matters).
  fromMachine: boolean;
  // A second line under the note (the diagnostic row's legend).
  legend?: string;
  // Nothing to show yet: read once more after this wait.
  retryAfterMs?: number;
}

const idsOf = (raw: unknown): string[] => (Array.isArray(raw) ? raw.map(str).filter((s) => s !== "" && !/[\s\p{Cc}]/u.test(s) && s.length <= 200) : []);

// What the node reported itself: a catalogue, or a list of model ids.
function reportedCatalogue(docs: ReadonlyArray<Record<string, unknown> | null>): { snapshot: CatalogSnapshot | null; ids: string[] } {
  for (const doc of docs) {
    if (!doc) continue;
    const raw = doc.opencode_catalog;
    const snapshot = cleanCatalogSnapshot(raw);
    if (snapshot) return { snapshot, ids: [] };
    const ids = idsOf(raw);
    if (ids.length) return { snapshot: null, ids };
  }
  return { snapshot: null, ids: [] };
}

// An OpenCode node that is not V2: V1 lists come from a built-in table, and
// a node that names no generation may not report any list.
function openCodeNote(node: HubNode | null, session: HubSession | null, hot: NodeHotConfig): Pick<ModelList, "note" | "legend"> {
  if (!hot.runtime.includes("opencode") || hot.openCodeV2) return { note: null };
  const generation = (str(node?.opencode_generation) || str(session?.opencode_generation)).toLowerCase();
  if (generation === "v1") return { note: t("nodeModel.editor.v1Hint") };
  if (!generation || generation === "unset") return { note: t("nodeModel.editor.genUnset"), legend: t("nodeModel.editor.diagLegend") };
  return { note: null };
}

export function staticModelList(node: HubNode | null, session: HubSession | null, hot: NodeHotConfig, current: string): ModelList {
  if (hot.reportedModels.length) return { models: paletteModelsFromIds(hot.reportedModels), snapshot: null, note: hot.catalogueNote, fromMachine: true };
  const agy = idsOf(node?.agy_models ?? session?.agy_models);
  if (hot.runtime.startsWith("antigravity") && agy.length) return { models: paletteModelsFromIds(agy), snapshot: null, note: null, fromMachine: true };
  const notes = openCodeNote(node, session, hot);
  const suggested = idsOf(node?.suggested_models ?? session?.suggested_models);
  if (suggested.length) return { models: paletteModelsFromIds(suggested), snapshot: null, fromMachine: false, ...notes };
  return { models: current ? paletteModelsFromIds([current]) : [], snapshot: null, fromMachine: false, ...notes };
}

// The models other nodes of the same runtime reported, each once, with how
// many nodes they came from.
export function peerReportedModels(nodes: readonly HubNode[], nodeId: string, runtime: string): { models: PaletteModel[]; nodes: number } {
  const seen = new Map<string, PaletteModel>();
  let count = 0;
  for (const peer of nodes) {
    if (!peer || str(peer.node_id) === nodeId || str(peer.runtime).toLowerCase() !== runtime || !isOpenCodeV2Node(peer)) continue;
    const reported = reportedCatalogue([peer]);
    const models = reported.snapshot ? paletteCatalogModels(reported.snapshot) : paletteModelsFromIds(reported.ids);
    if (!models.length) continue;
    count += 1;
    for (const m of models) if (!seen.has(m.key)) seen.set(m.key, m);
  }
  return { models: [...seen.values()], nodes: count };
}

export function cachedV2List(cfg: HubConfig, nodeId: string, hot: NodeHotConfig, version: string): ModelList | null {
  const hit = getScopedCatalogCache(scopedCatalogKey(cfg, nodeId, hot.runtime, version));
  return hit ? { models: paletteCatalogModels(hit.snapshot), snapshot: hit.snapshot, note: hit.note ?? t("nodeModel.editor.v2Live"), fromMachine: true } : null;
}

export interface V2ListDeps {
  queue: typeof queueOpenCodeCatalog;
  poll: typeof pollOpenCodeCatalog;
  sleep: (ms: number, signal?: AbortSignal) => Promise<void>;
  // The network's nodes, for the lists other nodes reported.
  peers?: (cfg: HubConfig) => Promise<readonly HubNode[]>;
}

const networkNodes = async (cfg: HubConfig): Promise<readonly HubNode[]> => (await fetchHubNodes(cfg)).nodes ?? [];

// The live catalogue, or what the node reported last when it cannot be read.
export async function loadV2List(
  input: { cfg: HubConfig; nodeId: string; node: HubNode | null; session: HubSession | null; config: Record<string, unknown> | null; hot: NodeHotConfig; version: string },
  signal?: AbortSignal,
  deps: V2ListDeps = { queue: queueOpenCodeCatalog, poll: pollOpenCodeCatalog, sleep: defaultSleep, peers: networkNodes },
): Promise<ModelList> {
  const { cfg, nodeId, node, session, config, hot, version } = input;
  const daemon = str(node?.lifecycle_daemon_node_id) || str(session?.lifecycle_daemon_node_id);
  // The config read-back is newer than the page's copy of the node.
  const reported = reportedCatalogue([config, node, session]);
  const fallback = async (reason: string, ownOnly = false): Promise<ModelList> => {
    if (reported.snapshot) return { models: paletteCatalogModels(reported.snapshot), snapshot: reported.snapshot, note: t("nodeModel.editor.v2Reported", { reason }), fromMachine: true };
    if (reported.ids.length) return { models: paletteModelsFromIds(reported.ids), snapshot: null, note: t("nodeModel.editor.v2Reported", { reason }), fromMachine: true };
    const peers = deps.peers && !ownOnly ? peerReportedModels(await deps.peers(cfg).catch(() => []), nodeId, hot.runtime) : { models: [], nodes: 0 };
    if (signal?.aborted) return { models: null, snapshot: null, note: null, fromMachine: false };
    if (peers.models.length) return { models: peers.models, snapshot: null, note: t("nodeModel.editor.v2Peers", { reason, n: peers.nodes }), fromMachine: false };
    const older = compareNodeVersion(version, CATALOG_MIN_AGENT_NODE);
    if (older !== null && older < 0) return { models: [], snapshot: null, note: t("nodeModel.editor.v2OldAgent", { reason, version }), fromMachine: false };
    return { models: [], snapshot: null, note: t("nodeModel.editor.v2NothingReported", { reason }), fromMachine: false, retryAfterMs: CATALOG_RETRY_MS };
  };
  if (!daemon) {
    // Without a daemon nothing can be queued: the node's own report or nothing.
    const own = await fallback("", true);
    return own.models && own.models.length && own.fromMachine ? { ...own, note: null } : own;
  }
  const queued = await deps.queue(cfg, { daemonNodeId: daemon, nodeId });
  if (!queued.ok) return fallback(reasonText(queued.error));
  let reply: CatalogReply = queued;
  for (let i = 0; i < CATALOG_MAX_POLLS && reply.ok && reply.status === "pending"; i++) {
    await deps.sleep(CATALOG_POLL_MS, signal);
    if (signal?.aborted) return { models: null, snapshot: null, note: null, fromMachine: false };
    reply = await deps.poll(cfg, queued.request_id);
  }
  if (!reply.ok) return fallback(reasonText(reply.error));
  if (reply.status !== "ready") return fallback(t("nodeModel.editor.v2NoAnswer"));
  const snapshot = cleanCatalogSnapshot(reply.snapshot);
  if (!snapshot) return { models: [], snapshot: null, note: t("nodeModel.editor.v2Empty"), fromMachine: true };
  setScopedCatalogCache(scopedCatalogKey(cfg, nodeId, hot.runtime, version), snapshot);
  return { models: paletteCatalogModels(snapshot), snapshot, note: t("nodeModel.editor.v2Live"), fromMachine: true };
}

const reasonText = (error: string): string => (error ? `${error}。` : "");
