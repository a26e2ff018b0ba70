// Where the model editor's list comes from, first that applies: the live
// OpenCode V2 catalogue (queued through the Hub, read once a second up to 15
// times), what the node reported, the runtime's own lists, or the current
// model alone. The catalogue is cached so the list shows at once.
import type { HubConfig } from "#/hub/config";
import type { HubNode, HubSession } from "#/hub/nodes/cache";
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

export interface ModelList {
  models: PaletteModel[] | null;
  snapshot: CatalogSnapshot | null;
  note: string | null;
  // The list is the machine's own (a current model missing from it matters).
  fromMachine: boolean;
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

export function staticModelList(node: HubNode | null, session: HubSession | null, hot: NodeHotConfig, current: string): ModelList {
  if (hot.reportedModels.length) return { models: paletteModelsFromIds(hot.reportedModels), snapshot: null, note: hot.catalogueNote, fromMachine: true };
  const agy = idsOf(node?.agy_models ?? session?.agy_models);
  if (hot.runtime.startsWith("antigravity") && agy.length) return { models: paletteModelsFromIds(agy), snapshot: null, note: null, fromMachine: true };
  const suggested = idsOf(node?.suggested_models ?? session?.suggested_models);
  if (suggested.length) return { models: paletteModelsFromIds(suggested), snapshot: null, note: null, fromMachine: false };
  return { models: current ? paletteModelsFromIds([current]) : [], snapshot: null, note: null, fromMachine: false };
}

export function cachedV2List(cfg: HubConfig, nodeId: string, hot: NodeHotConfig, version: string): ModelList | null {
  const hit = getScopedCatalogCache(scopedCatalogKey(cfg, nodeId, hot.runtime, version));
  return hit ? { models: paletteCatalogModels(hit.snapshot), snapshot: hit.snapshot, note: hit.note ?? t("nodeModel.editor.v2Live"), fromMachine: true } : null;
}

export interface V2ListDeps {
  queue: typeof queueOpenCodeCatalog;
  poll: typeof pollOpenCodeCatalog;
  sleep: (ms: number, signal?: AbortSignal) => Promise<void>;
}

// The live catalogue, or what the node reported last when it cannot be read.
export async function loadV2List(
  input: { cfg: HubConfig; nodeId: string; node: HubNode | null; session: HubSession | null; config: Record<string, unknown> | null; hot: NodeHotConfig; version: string },
  signal?: AbortSignal,
  deps: V2ListDeps = { queue: queueOpenCodeCatalog, poll: pollOpenCodeCatalog, sleep: defaultSleep },
): Promise<ModelList> {
  const { cfg, nodeId, node, session, config, hot, version } = input;
  const daemon = str(node?.lifecycle_daemon_node_id) || str(session?.lifecycle_daemon_node_id);
  // The config read-back is newer than the page's copy of the node.
  const reported = reportedCatalogue([config, node, session]);
  const fallback = (reason: string): ModelList => {
    if (reported.snapshot) return { models: paletteCatalogModels(reported.snapshot), snapshot: reported.snapshot, note: t("nodeModel.editor.v2Reported", { reason }), fromMachine: true };
    if (reported.ids.length) return { models: paletteModelsFromIds(reported.ids), snapshot: null, note: t("nodeModel.editor.v2Reported", { reason }), fromMachine: true };
    return { models: [], snapshot: null, note: t("nodeModel.editor.v2NothingReported", { reason }), fromMachine: false };
  };
  if (!daemon) {
    const own = fallback("");
    return own.models && own.models.length ? { ...own, note: null } : own;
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
