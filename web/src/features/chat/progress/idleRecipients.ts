import type { ChatRow } from "../model/chatRow";

// The nodes a waiting message may move to: idle agents of the same network
// other than its own, one per node, by alias.

export interface IdleRecipient {
  nodeId: string;
  alias: string;
}

export interface IdleRecipients {
  nodes: IdleRecipient[];
  // Idle agents exist but the Hub named none of their nodes.
  missingIds: boolean;
}

export const TRANSFER_PAGE_SIZE = 5;

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function idleRecipients(sessions: readonly unknown[], networkId: string, task: ChatRow): IdleRecipients {
  const seen = new Set<string>();
  const nodes: IdleRecipient[] = [];
  let idleWithoutId = 0;
  for (const raw of sessions) {
    if (!raw || typeof raw !== "object") continue;
    const s = raw as Record<string, unknown>;
    const alias = text(s.alias);
    if (text(s.network_id) !== networkId || !alias || text(s.status).toLowerCase() !== "idle") continue;
    if (alias === text(task.to_name)) continue;
    const nodeId = text(s.node_id);
    if (!nodeId) {
      idleWithoutId++;
      continue;
    }
    if (nodeId === text(task.to_node_id) || seen.has(nodeId)) continue;
    seen.add(nodeId);
    nodes.push({ nodeId, alias });
  }
  nodes.sort((a, b) => (a.alias < b.alias ? -1 : a.alias > b.alias ? 1 : 0));
  return { nodes, missingIds: nodes.length === 0 && idleWithoutId > 0 };
}

// One page of the transfer list: the search (by alias, any case) narrows
// first, and the page is held inside what is left.
export function transferPage(nodes: readonly IdleRecipient[], query: string, page: number): { shown: IdleRecipient[]; page: number; hasPrevious: boolean; hasMore: boolean; searchable: boolean } {
  const q = query.trim().toLowerCase();
  const found = q ? nodes.filter((n) => n.alias.toLowerCase().includes(q)) : [...nodes];
  const last = Math.max(0, Math.ceil(found.length / TRANSFER_PAGE_SIZE) - 1);
  const at = Math.min(Math.max(0, page), last);
  return {
    shown: found.slice(at * TRANSFER_PAGE_SIZE, (at + 1) * TRANSFER_PAGE_SIZE),
    page: at,
    hasPrevious: at > 0,
    hasMore: at < last,
    searchable: nodes.length > TRANSFER_PAGE_SIZE,
  };
}
