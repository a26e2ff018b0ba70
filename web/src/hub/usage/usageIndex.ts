// The shared usage index: per network and node, the latest 24-hour and
// 7-day windows the Hub reported. Pure merge and lookup; the refresh and
// its listeners live beside it.
import { normalizeTokenWindow, type TokenWindow } from "#/features/usage/usageWindow";

export type WindowName = "h24" | "d7";

export interface IndexRow {
  networkId: string;
  nodeId: string;
  alias: string;
  h24: TokenWindow | null;
  d7: TokenWindow | null;
}

export type UsageIndex = readonly IndexRow[];

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

export const MAX_INDEX_NETWORKS = 12;

// The account's network and the further ones, trimmed and distinct, at most
// twelve; the empty network when there is none at all.
export function indexNetworks(accountNetwork: string | undefined, further: readonly string[] = []): string[] {
  const out: string[] = [];
  for (const id of [accountNetwork ?? "", ...further].map((v) => (typeof v === "string" ? v.trim() : ""))) {
    if (id && !out.includes(id)) out.push(id);
  }
  return out.length ? out.slice(0, MAX_INDEX_NETWORKS) : [""];
}

// Kept in memory only: the token's tail tells two accounts of one Hub apart.
export const usageIndexKey = (serverUrl: string, token: string, networkId: string) => `${serverUrl.replace(/\/+$/, "")}|${token.slice(-12)}|${networkId}`;

function windowRows(value: unknown, fallbackNetwork: string): Array<{ network: string; row: Obj }> {
  if (Array.isArray(value)) return value.filter(isObj).map((row) => ({ network: str(row.network_id) || fallbackNetwork, row }));
  if (isObj(value) && Array.isArray(value.nodes)) {
    const network = str(value.network_id) || fallbackNetwork;
    return value.nodes.filter(isObj).map((row) => ({ network: str(row.network_id) || network, row }));
  }
  return [];
}

// Both windows in one reply: the top-level pair, or some row carrying both.
export function replyHasBothWindows(reply: unknown): boolean {
  if (!isObj(reply)) return false;
  const top = isObj(reply.windows) ? reply.windows : null;
  if (top && top.h24 !== undefined && top.d7 !== undefined) return true;
  const nodes = Array.isArray(reply.nodes) ? reply.nodes : [];
  return nodes.some((n) => isObj(n) && isObj(n.windows) && n.windows.h24 !== undefined && n.windows.d7 !== undefined);
}

interface Piece {
  network: string;
  nodeId: string;
  alias: string;
  window: WindowName;
  value: TokenWindow | null;
}

function piecesOf(reply: unknown, networkId: string, asked: WindowName): Piece[] {
  if (!isObj(reply)) return [];
  const pieces: Piece[] = [];
  const top = isObj(reply.windows) ? reply.windows : {};
  for (const name of ["h24", "d7"] as const) {
    for (const { network, row } of windowRows(top[name], networkId)) {
      pieces.push({ network, nodeId: str(row.node_id), alias: str(row.alias), window: name, value: normalizeTokenWindow(row) });
    }
  }
  for (const { network, row } of windowRows(reply.nodes, networkId)) {
    const own = isObj(row.windows) ? row.windows : null;
    const base = { network, nodeId: str(row.node_id), alias: str(row.alias) };
    if (own) {
      for (const name of ["h24", "d7"] as const) if (own[name] !== undefined) pieces.push({ ...base, window: name, value: normalizeTokenWindow(own[name]) });
    } else {
      pieces.push({ ...base, window: asked, value: normalizeTokenWindow(row) });
    }
  }
  return pieces.filter((p) => p.nodeId || p.alias);
}

// A window present in the reply replaces the one known; rows known by alias
// take the node id a later reply gives them; rows without any window go.
export function mergeUsageIndex(index: UsageIndex, reply: unknown, networkId: string, asked: WindowName): IndexRow[] {
  const rows = index.map((r) => ({ ...r }));
  for (const piece of piecesOf(reply, networkId, asked)) {
    let row = piece.nodeId ? rows.find((r) => r.networkId === piece.network && r.nodeId === piece.nodeId) : undefined;
    if (!row && piece.alias) row = rows.find((r) => r.networkId === piece.network && r.alias === piece.alias && (!r.nodeId || !piece.nodeId));
    if (!row) {
      row = { networkId: piece.network, nodeId: piece.nodeId, alias: piece.alias, h24: null, d7: null };
      rows.push(row);
    }
    if (piece.nodeId && !row.nodeId) row.nodeId = piece.nodeId;
    if (piece.alias && !row.alias) row.alias = piece.alias;
    row[piece.window] = piece.value;
  }
  return rows.filter((r) => r.h24 || r.d7);
}

export interface UsageSubject {
  networkId?: string;
  nodeId?: string;
  alias?: string;
}

export function resolveSessionTokenUsage(index: UsageIndex, subject: UsageSubject): IndexRow | null {
  const network = str(subject.networkId);
  const nodeId = str(subject.nodeId);
  const alias = str(subject.alias);
  if (network) {
    if (nodeId) {
      const exact = index.find((r) => r.networkId === network && r.nodeId === nodeId);
      if (exact) return exact;
      const loose = index.find((r) => r.nodeId === nodeId && (!r.networkId || r.networkId === network));
      if (loose) return loose;
    }
    if (alias) {
      const named = index.filter((r) => r.networkId === network && r.alias === alias);
      if (named.length === 1 && (!nodeId || !named[0].nodeId || named[0].nodeId === nodeId)) return named[0];
      if (named.length === 0) return index.find((r) => !r.networkId && r.alias === alias) ?? null;
    }
    return null;
  }
  if (nodeId) {
    const byId = index.find((r) => r.nodeId === nodeId);
    if (byId) return byId;
  }
  if (alias && new Set(index.map((r) => r.networkId)).size <= 1) {
    const named = index.filter((r) => r.alias === alias);
    if (named.length === 1) return named[0];
  }
  return null;
}
