// What the provider tab shows of a daemon's managed-provider snapshot. The
// snapshot comes from another machine through the Hub, so it is read into a
// fresh object field by field: ids and addresses of their shapes only,
// nothing that looks like a key or token, and bounded lists.
import { isObject, type Doc } from "#/hub/doc";
import { cleanBaseUrl } from "#/hub/listProviders";
import { looksLikeToken } from "#/platform/secretShapes";

const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export const SNAPSHOT_MAX_PROVIDERS = 32;
export const SNAPSHOT_MAX_CREDENTIALS = 32;
export const SNAPSHOT_MAX_MODELS = 64;
export const SNAPSHOT_MAX_NODES = 200;

const ID = /^[A-Za-z0-9_.:-]{1,64}$/;
const MODEL = /^[A-Za-z0-9][A-Za-z0-9._:/-]{0,199}$/;

export const cleanSnapshotId = (v: unknown): string => {
  const s = str(v);
  return ID.test(s) && !looksLikeToken(s) ? s : "";
};

// A display text: one line, no control characters, nothing key-looking.
function cleanLabel(v: unknown, max = 100): string {
  const s = str(v);
  if (!s || /\p{Cc}/u.test(s) || looksLikeToken(s)) return "";
  return Array.from(s).slice(0, max).join("");
}

function cleanModels(v: unknown): string[] {
  if (!Array.isArray(v)) return [];
  const out: string[] = [];
  for (const m of v) {
    const s = str(m);
    if (MODEL.test(s) && !looksLikeToken(s) && !out.includes(s)) out.push(s);
    if (out.length === SNAPSHOT_MAX_MODELS) break;
  }
  return out;
}

export type CredentialKind = "api_key" | "chatgpt";

export interface ManagedCredential {
  id: string;
  kind: CredentialKind;
  present: boolean;
  baseUrl: string;
  models: string[];
}

export interface ManagedRuntime {
  runtime: string;
  credentials: ManagedCredential[];
}

export interface ManagedProvider {
  id: string;
  label: string;
  enabled: boolean;
  baseUrl: string;
  models: string[];
  // The provider's catalogue revision, kept on a rewrite of its entries.
  catalogRevision: number | null;
  runtimes: ManagedRuntime[];
}

export type Installation = "executable" | "not_executable" | "unknown";

export interface InventoryNode {
  nodeId: string;
  alias: string;
  installation: Installation;
  version: string;
  providerId: string;
  authId: string;
  model: string;
  authKind: CredentialKind | "";
}

export type DiscoveryState = "observed" | "unavailable" | "limit" | "unsupported";

export interface ManagedSnapshot {
  revision: number;
  providers: ManagedProvider[];
  // Null when this read-back carried no scan.
  inventory: { scannedAt: number | null; nodes: InventoryNode[] } | null;
  discovery: { state: DiscoveryState; nodes: Array<{ alias: string }> };
}

const timeOf = (v: unknown): number | null => {
  const at = typeof v === "string" ? Date.parse(v) : typeof v === "number" ? v : NaN;
  return Number.isFinite(at) ? at : null;
};

function cleanCredential(v: unknown): ManagedCredential | null {
  if (!isObject(v)) return null;
  const id = cleanSnapshotId(v.id);
  const kind = v.kind === "api_key" || v.kind === "chatgpt" ? v.kind : null;
  if (!id || !kind) return null;
  return { id, kind, present: v.present === true, baseUrl: cleanBaseUrl(v.baseUrl ?? v.base_url) ?? "", models: cleanModels(v.models) };
}

function cleanRuntime(v: unknown): ManagedRuntime | null {
  if (!isObject(v)) return null;
  const runtime = cleanSnapshotId(v.runtime);
  if (!runtime) return null;
  // One credential (an entry bound from the Hub) or a list of them.
  const raw = Array.isArray(v.credentials) ? v.credentials : v.credential !== undefined ? [v.credential] : [];
  const credentials: ManagedCredential[] = [];
  for (const c of raw) {
    const clean = cleanCredential(c);
    if (clean && !credentials.some((x) => x.id === clean.id)) credentials.push(clean);
    if (credentials.length === SNAPSHOT_MAX_CREDENTIALS) break;
  }
  return { runtime, credentials };
}

function cleanProvider(v: unknown): ManagedProvider | null {
  if (!isObject(v)) return null;
  const id = cleanSnapshotId(v.id);
  if (!id) return null;
  const runtimes: ManagedRuntime[] = [];
  for (const r of Array.isArray(v.runtimes) ? v.runtimes : []) {
    const clean = cleanRuntime(r);
    if (clean && !runtimes.some((x) => x.runtime === clean.runtime)) runtimes.push(clean);
  }
  const catalogRevision = Number.isSafeInteger(v.catalog_revision) ? (v.catalog_revision as number) : null;
  return { id, label: cleanLabel(v.label) || id, enabled: v.enabled !== false, baseUrl: cleanBaseUrl(v.baseUrl ?? v.base_url) ?? "", models: cleanModels(v.models), catalogRevision, runtimes };
}

const INSTALLATIONS: Record<string, Installation> = { executable: "executable", not_executable: "not_executable" };

function cleanInventoryNode(v: unknown): InventoryNode | null {
  if (!isObject(v)) return null;
  const nodeId = cleanSnapshotId(v.node_id);
  const alias = cleanLabel(v.alias) || nodeId;
  if (!alias) return null;
  const model = str(v.model);
  return {
    nodeId,
    alias,
    installation: INSTALLATIONS[str(v.installation)] ?? "unknown",
    version: cleanLabel(v.version, 64),
    providerId: cleanSnapshotId(v.provider_id),
    authId: cleanSnapshotId(v.auth_id),
    model: MODEL.test(model) && !looksLikeToken(model) ? model : "",
    authKind: v.auth_kind === "api_key" || v.auth_kind === "chatgpt" ? v.auth_kind : "",
  };
}

const DISCOVERY: readonly DiscoveryState[] = ["observed", "unavailable", "limit", "unsupported"];

export function parseManagedSnapshot(snapshot: Doc): ManagedSnapshot | null {
  if (!Number.isSafeInteger(snapshot.revision) || (snapshot.revision as number) < 0) return null;
  const providers: ManagedProvider[] = [];
  for (const p of Array.isArray(snapshot.providers) ? snapshot.providers : []) {
    const clean = cleanProvider(p);
    if (clean && !providers.some((x) => x.id === clean.id)) providers.push(clean);
    if (providers.length === SNAPSHOT_MAX_PROVIDERS) break;
  }
  const inv = isObject(snapshot.codex_inventory) ? snapshot.codex_inventory : null;
  const inventory = inv
    ? {
        scannedAt: timeOf(inv.scanned_at),
        nodes: (Array.isArray(inv.nodes) ? inv.nodes : [])
          .slice(0, SNAPSHOT_MAX_NODES)
          .map(cleanInventoryNode)
          .filter((n): n is InventoryNode => n !== null),
      }
    : null;
  const disc = isObject(snapshot.discovery) ? snapshot.discovery : null;
  const state = disc && (DISCOVERY as readonly unknown[]).includes(disc.state) ? (disc.state as DiscoveryState) : "unsupported";
  const found = state === "observed" && Array.isArray(disc?.nodes) ? disc.nodes.slice(0, SNAPSHOT_MAX_NODES) : [];
  return {
    revision: snapshot.revision as number,
    providers,
    inventory,
    discovery: { state, nodes: found.map((n) => ({ alias: isObject(n) ? cleanLabel(n.alias) : "" })).filter((n) => n.alias) },
  };
}

// The counts of the summary line: configured and enabled providers, and the
// provider/runtime/model combinations, disabled ones included.
export function snapshotCounts(s: ManagedSnapshot): { providers: number; enabled: number; models: number } {
  let models = 0;
  for (const p of s.providers) {
    for (const r of p.runtimes) {
      const ids = new Set(r.credentials.flatMap((c) => (c.models.length ? c.models : p.models)));
      models += ids.size;
    }
  }
  return { providers: s.providers.length, enabled: s.providers.filter((p) => p.enabled).length, models };
}

// The sources the collection form offers: bound nodes whose configuration is
// an API key with a provider and model.
export const collectableSources = (s: ManagedSnapshot | null): InventoryNode[] => (s?.inventory?.nodes ?? []).filter((n) => n.nodeId && n.authKind === "api_key" && n.providerId && n.model);

export const hasCredential = (s: ManagedSnapshot, providerId: string, authId: string): boolean =>
  s.providers.some((p) => p.id === providerId && p.runtimes.some((r) => r.credentials.some((c) => c.id === authId)));
