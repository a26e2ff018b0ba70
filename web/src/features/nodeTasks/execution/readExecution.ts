// The Hub's live execution counts, taken only when every figure adds up: a
// count that contradicts itself or names another network or agent is worse
// than no count, so such a reply is treated as none.

export interface ExecutionNode {
  alias: string;
  nodeId: string | null;
  executing: number;
  queued: number;
  waiting: number;
}

export interface ExecutionCounts {
  networkId: string;
  // The alias the counts were asked for; null for the whole network.
  target: string | null;
  nodes: ExecutionNode[];
  executing: number;
  queued: number;
  waiting: number;
  // Only part of the tasks could be counted: the figures are lower bounds.
  partial: boolean;
  // Only what the user may see is counted.
  restricted: boolean;
  observedAt: number;
}

export interface ExecutionExpectation {
  networkId: string;
  target: string | null;
}

export const EXECUTION_COUNT_MAX = 4096;
const NODES_MAX = 4096;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const isCount = (v: unknown): v is number => typeof v === "number" && Number.isSafeInteger(v) && v >= 0 && v <= EXECUTION_COUNT_MAX;

function readNode(value: unknown, target: string | null): ExecutionNode | null {
  if (!isRecord(value)) return null;
  const { alias, node_id: nodeId, executing, queued, waiting } = value;
  if (typeof alias !== "string" || alias === "") return null;
  if (target !== null && alias !== target) return null;
  if (nodeId !== null && (typeof nodeId !== "string" || nodeId.trim() === "")) return null;
  if (!isCount(executing) || !isCount(queued) || !isCount(waiting)) return null;
  return { alias, nodeId, executing, queued, waiting };
}

export function readExecution(value: unknown, expected: ExecutionExpectation, observedAt: number): ExecutionCounts | null {
  if (!isRecord(value) || value.version !== 1) return null;
  if (value.network_id !== expected.networkId || expected.networkId === "") return null;
  if ((value.target ?? null) !== expected.target || !("target" in value)) return null;
  const { nodes: raw, partial, restricted, executing, queued, waiting } = value;
  if (!Array.isArray(raw) || raw.length > NODES_MAX) return null;
  if (typeof partial !== "boolean" || typeof restricted !== "boolean") return null;
  if (!isCount(executing) || !isCount(queued) || !isCount(waiting)) return null;
  const pairs = new Set<string>();
  const nodes: ExecutionNode[] = [];
  const sums = { executing: 0, queued: 0, waiting: 0 };
  for (const entry of raw) {
    const node = readNode(entry, expected.target);
    if (!node) return null;
    const pair = node.alias + "\u0000" + (node.nodeId ?? "");
    if (pairs.has(pair)) return null;
    pairs.add(pair);
    sums.executing += node.executing;
    sums.queued += node.queued;
    sums.waiting += node.waiting;
    nodes.push(node);
  }
  if (sums.executing !== executing || sums.queued !== queued || sums.waiting !== waiting) return null;
  return { networkId: expected.networkId, target: expected.target, nodes, executing, queued, waiting, partial, restricted, observedAt };
}
