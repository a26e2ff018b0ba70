// The external production feed `hub-mes-live`: a department whose name names
// the production system gets, from the Hub, a snapshot of its delivery work,
// the web screens its agents build, the feed's display time and its events.
// The reading rules are pure; `fetchStudioAdapter` does one round.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { providerFetch } from "#/hub/providers/transport";
import { parseStudioWallTime } from "./studioModel";

export const STUDIO_MES_ADAPTER_ID = "hub-mes-live";
export const DEFAULT_STUDIO_MES_API_PREFIX = "/api/studio/mes";
export const STUDIO_ADAPTER_DEADLINE_MS = 4500;
export const STUDIO_EVENTS_KEPT = 500;

type Doc = Record<string, unknown>;
const isDoc = (v: unknown): v is Doc => !!v && typeof v === "object" && !Array.isArray(v);
const str = (v: unknown) => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : typeof v === "string" && v.trim() !== "" && Number.isFinite(Number(v)) ? Number(v) : null);
const list = (v: unknown): Doc[] => (Array.isArray(v) ? v.filter(isDoc) : []);

export const adapterMatchesDepartment = (name: string) => /mes(系统)?/i.test(name);

export function adapterAvailable(cfg: Pick<HubConfig, "serverUrl" | "token">): boolean {
  if (!cfg.token) return false;
  try {
    const protocol = new URL(cfg.serverUrl).protocol;
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

// A screen file is a plain file name: no folders, no encodings, no climbing.
export function validScreenName(name: string): boolean {
  return /^[A-Za-z0-9._-]{1,118}\.html$/.test(name) && !name.includes("..");
}

export const validCommit = (commit: string) => /^[0-9a-f]{7,40}$/i.test(commit);

// A short commit on either side names the same revision.
export function commitMatches(header: string | null, expected: string): boolean {
  if (!header || !validCommit(header) || !validCommit(expected)) return false;
  const h = header.toLowerCase();
  const e = expected.toLowerCase();
  return e.startsWith(h) || h.startsWith(e);
}

// A live address is used only on the Hub's own origin and without
// credentials in it; everything else goes through the Hub's screen endpoint.
export function usableLiveUrl(live: string, hubUrl: string): string | null {
  if (!live) return null;
  try {
    const url = new URL(live, hubUrl);
    const hub = new URL(hubUrl);
    if (url.protocol !== "http:" && url.protocol !== "https:") return null;
    if (url.username || url.password) return null;
    return url.origin === hub.origin ? url.href : null;
  } catch {
    return null;
  }
}

export interface StudioRevision {
  commit: string;
  at: number | null;
}

export interface StudioPage {
  id: string;
  name: string;
  path: string;
  revisions: StudioRevision[];
  latestCommit: string;
  updatedAt: number | null;
  liveUrl: string;
  versioned: boolean;
}

const prettyName = (id: string) => id.replace(/\.html$/, "").replace(/[-_]+/g, " ").trim();

function readPage(row: Doc, versioned: boolean): StudioPage | null {
  const id = str(row.id) || str(row.screen) || str(row.file) || str(row.path);
  const file = id.split("/").pop() ?? "";
  // A plain page may sit in a folder, but never climbs or hides a path in
  // an encoding; a versioned screen is a bare file name.
  if (!id || /\.\.|%|\\/.test(id) || !validScreenName(versioned ? id : file)) return null;
  const revisions: StudioRevision[] = [];
  for (const r of Array.isArray(row.revisions) ? row.revisions : []) {
    const commit = isDoc(r) ? str(r.commit) : str(r);
    if (!validCommit(commit)) continue;
    const at = isDoc(r) ? str(r.ts) || str(r.time) || str(r.committed_at) : "";
    revisions.push({ commit: commit.toLowerCase(), at: at ? parseStudioWallTime(at) : null });
  }
  const latest = str(row.commit) || str(row.latest_commit);
  return {
    id,
    name: str(row.name) || str(row.title) || str(row.label) || prettyName(file),
    path: str(row.path) || id,
    revisions,
    latestCommit: validCommit(latest) ? latest.toLowerCase() : (revisions.at(-1)?.commit ?? ""),
    updatedAt: str(row.updated_at) ? parseStudioWallTime(str(row.updated_at)) : null,
    liveUrl: str(row.live_url) || str(row.url),
    versioned,
  };
}

export function readStudioPages(body: unknown): StudioPage[] {
  const holder = isDoc(body) && isDoc(body.data) ? body.data : body;
  let rows: Doc[];
  let versioned = false;
  if (Array.isArray(holder)) rows = list(holder);
  else if (isDoc(holder) && Array.isArray(holder.screens)) {
    rows = list(holder.screens);
    versioned = true;
  } else if (isDoc(holder)) rows = list(holder.pages);
  else rows = [];
  const out: StudioPage[] = [];
  const seen = new Set<string>();
  for (const row of rows) {
    const page = readPage(row, versioned);
    if (page && !seen.has(page.id)) {
      seen.add(page.id);
      out.push(page);
    }
  }
  return out;
}

// The revision current at the feed's display time: the latest whose time is
// not after it. A versioned screen with none is not shown yet.
export function revisionAt(page: StudioPage, now: number | null): StudioRevision | null {
  if (!page.versioned) return page.latestCommit ? { commit: page.latestCommit, at: page.updatedAt } : null;
  let best: StudioRevision | null = null;
  for (const r of page.revisions) {
    if (r.at === null || (now !== null && r.at > now)) continue;
    if (!best || (best.at ?? 0) <= r.at) best = r;
  }
  return best;
}

export interface StudioFeedEvent {
  id: string;
  kind: string;
  from: string;
  to: string;
  text: string;
  at: number | null;
}

const IGNORED_EVENTS = new Set(["ping", "heartbeat"]);

export function readFeedEvents(body: unknown): StudioFeedEvent[] {
  const rows = Array.isArray(body) ? list(body) : isDoc(body) ? list(body.events ?? (isDoc(body.data) ? body.data.events : body.data)) : [];
  const out: StudioFeedEvent[] = [];
  for (const r of rows) {
    const kind = str(r.type) || str(r.kind) || str(r.event);
    if (IGNORED_EVENTS.has(kind.toLowerCase())) continue;
    const id = str(r.id) || str(r.event_id);
    if (!id) continue;
    const at = str(r.ts) || str(r.time) || str(r.created_at);
    out.push({ id, kind, from: str(r.from) || str(r.actor), to: str(r.to) || str(r.target), text: str(r.text) || str(r.title) || str(r.message), at: at ? parseStudioWallTime(at) : null });
  }
  return out;
}

// Merged by id (a later copy wins), oldest dropped beyond the cap.
export function mergeFeedEvents(prev: readonly StudioFeedEvent[], next: readonly StudioFeedEvent[]): StudioFeedEvent[] {
  const byId = new Map<string, StudioFeedEvent>();
  for (const e of prev) byId.set(e.id, e);
  for (const e of next) {
    byId.delete(e.id);
    byId.set(e.id, e);
  }
  return [...byId.values()].slice(-STUDIO_EVENTS_KEPT);
}

export type StageStatus = "done" | "active" | "pending";
export function stageStatusOf(text: string): StageStatus {
  const s = text.toLowerCase();
  if (/done|pass|complete|finish/.test(s)) return "done";
  if (/active|doing|current|sprint|peak|running/.test(s)) return "active";
  return "pending";
}

export type ItemColumn = "done" | "doing" | "todo";
export function itemColumnOf(text: string): ItemColumn {
  const s = text.toLowerCase();
  if (/done|pass|accept|release|complete/.test(s)) return "done";
  if (/todo|queue|pending|plan/.test(s)) return "todo";
  return "doing";
}
const ITEM_PROGRESS: Record<ItemColumn, number> = { done: 100, doing: 60, todo: 10 };

export interface StudioFeedSnapshot {
  title: string;
  progress: number | null;
  commander: string;
  totals: { commits: number; handoffs: number; merges: number; files: number; artifacts: number };
  testsPassed: number | null;
  // Test files of the file breakdown, shown when no passing tests are
  // confirmed.
  testFiles: number | null;
  // The hourly pulse rows as sent; see `readFeedPulse`.
  pulse: unknown;
  stages: { name: string; status: StageStatus }[];
  items: { id: string; title: string; column: ItemColumn; progressPct: number; owner: string }[];
  groups: { id: string; name: string; memberIds: string[] }[];
  fullFeed: boolean;
}

export function readFeedSnapshot(body: unknown): StudioFeedSnapshot {
  const s = isDoc(body) && isDoc(body.data) ? body.data : isDoc(body) ? body : {};
  const totals = isDoc(s.totals) ? s.totals : s;
  const n = (k: string) => Math.max(0, num(totals[k]) ?? 0);
  const groups = list(s.groups).map((g) => ({ id: str(g.id), name: str(g.name) || str(g.id), memberIds: (Array.isArray(g.members) ? g.members : Array.isArray(g.member_ids) ? g.member_ids : []).map(str).filter(Boolean) }));
  const passed = num(isDoc(s.tests) ? s.tests.passed : s.tests_passed);
  const breakdown = [s.file_breakdown, s.files_breakdown, s.breakdown, totals.file_breakdown].find(isDoc);
  const testFiles = breakdown ? num(breakdown.tests) : null;
  return {
    title: str(s.title),
    progress: num(s.progress),
    commander: str(s.commander) || str(s.commander_node_id),
    totals: { commits: n("commits"), handoffs: n("handoffs"), merges: n("merges"), files: n("files"), artifacts: n("artifacts") },
    testsPassed: passed !== null && passed > 0 ? passed : null,
    testFiles: testFiles !== null && testFiles > 0 ? testFiles : null,
    pulse: s.pulse ?? s.hourly_pulse ?? s.hourly ?? null,
    stages: list(s.stages).map((x) => ({ name: str(x.name) || str(x.title), status: stageStatusOf(str(x.status)) })),
    items: list(s.items).map((x) => {
      const column = itemColumnOf(str(x.column) || str(x.status));
      const p = num(x.progress);
      return { id: str(x.id), title: str(x.title) || str(x.name), column, progressPct: p === null ? ITEM_PROGRESS[column] : Math.min(100, Math.max(0, p)), owner: str(x.owner) };
    }),
    groups,
    fullFeed: s.hub_ok === true && Array.isArray(s.nodes) && Array.isArray(s.groups) && Array.isArray(s.events),
  };
}

export type AdapterState =
  | { kind: "loading" }
  | { kind: "ready"; snapshot: StudioFeedSnapshot; pages: StudioPage[]; now: number | null; events: StudioFeedEvent[] }
  | { kind: "empty"; snapshot: StudioFeedSnapshot; events: StudioFeedEvent[] }
  | { kind: "offline"; reason: string }
  | { kind: "unauthorized" };

class AdapterStop extends Error {
  constructor(readonly state: AdapterState) {
    super(state.kind);
  }
}

async function readJson(response: Response): Promise<unknown> {
  if (response.status === 401 || response.status === 403) throw new AdapterStop({ kind: "unauthorized" });
  if (response.status < 200 || response.status >= 300) throw new AdapterStop({ kind: "offline", reason: `http_${response.status}` });
  return response.json();
}

export interface AdapterScope {
  networkId: string;
  departmentId: string | null;
}

// How a round reads the events when they may come as a stream: the events
// of this round, `null` for a failed read, `"live"` while an open stream
// delivers them by itself. Throws the round's refusal for 401/403.
export interface FeedEventReader {
  read(url: string, headers: HeadersInit, check: (response: Response) => void): Promise<StudioFeedEvent[] | null | "live">;
}

const refuseUnauthorized = (response: Response) => {
  if (response.status === 401 || response.status === 403) throw new AdapterStop({ kind: "unauthorized" });
};

// One round of the feed. `prevEvents` carries the merged events across
// rounds; a failed event read keeps them.
export async function fetchStudioAdapter(cfg: HubConfig, scope: AdapterScope, prevEvents: readonly StudioFeedEvent[], outer?: AbortSignal, eventReader?: FeedEventReader): Promise<AdapterState> {
  const base = cfg.serverUrl.replace(/\/+$/, "");
  const query = { network_id: scope.networkId, department_id: scope.departmentId ?? undefined };
  const prefix = DEFAULT_STUDIO_MES_API_PREFIX.split("/").filter(Boolean);
  const address = (name: string, extra: Record<string, string> = {}) => base + hubPath([...prefix, name], { ...query, ...extra });
  const signal = () => AbortSignal.any([AbortSignal.timeout(STUDIO_ADAPTER_DEADLINE_MS), ...(outer ? [outer] : [])]);
  const init = () => ({ headers: hubHeaders(cfg), signal: signal() });
  try {
    const snapshotBody = (await readJson(await appFetch(address("snapshot"), init()))) as Doc;
    if (isDoc(snapshotBody) && snapshotBody.hub_ok === false) return { kind: "offline", reason: "hub_ok" };
    const snapshot = readFeedSnapshot(snapshotBody);
    const [pages, now, events] = await Promise.allSettled([
      appFetch(address("pages"), init()).then(readJson),
      appFetch(address("now"), init()).then(readJson),
      eventReader
        ? eventReader.read(address("events", { mode: "live", format: "json" }), hubHeaders(cfg), refuseUnauthorized)
        : providerFetch(address("events", { mode: "live", format: "json" }), init(), true)
            .then(readJson)
            .then(readFeedEvents),
    ]);
    for (const r of [pages, now, events]) if (r.status === "rejected" && r.reason instanceof AdapterStop && r.reason.state.kind === "unauthorized") return r.reason.state;
    if (pages.status === "rejected") return r2offline(pages.reason);
    const nowDoc = now.status === "fulfilled" && isDoc(now.value) ? now.value : {};
    const nowText = str(nowDoc.now) || str(nowDoc.ts) || str(nowDoc.display_time);
    const nowMs = nowText ? parseStudioWallTime(nowText) : null;
    const fresh = events.status === "fulfilled" && Array.isArray(events.value) ? events.value : null;
    const merged = fresh ? mergeFeedEvents(prevEvents, fresh) : [...prevEvents];
    const shown = readStudioPages(pages.value).filter((p) => revisionAt(p, nowMs) !== null || (!p.versioned && !p.latestCommit));
    if (shown.length === 0) return { kind: "empty", snapshot, events: merged };
    return { kind: "ready", snapshot, pages: shown, now: nowMs, events: merged };
  } catch (error) {
    return r2offline(error);
  }
}

function r2offline(error: unknown): AdapterState {
  if (error instanceof AdapterStop) return error.state;
  if (error instanceof DOMException && (error.name === "TimeoutError" || error.name === "AbortError")) return { kind: "offline", reason: "timeout" };
  return { kind: "offline", reason: "network" };
}
