// Counts narrowed to a set of agents (a team, one node): the totals are
// summed again from the nodes kept, so they never include someone outside.
import type { ExecutionCounts, ExecutionNode } from "./readExecution";

export interface ExecutionMember {
  alias: string;
  nodeId: string | null;
}

function withNodes(counts: ExecutionCounts, nodes: ExecutionNode[]): ExecutionCounts {
  const sum = (field: "executing" | "queued" | "waiting") => nodes.reduce((n, node) => n + node[field], 0);
  return { ...counts, nodes, executing: sum("executing"), queued: sum("queued"), waiting: sum("waiting") };
}

// A node with an id is matched by its id only: an alias can be reused by
// another node after the first one was removed.
export function scopeExecution(counts: ExecutionCounts, members: readonly ExecutionMember[] | null | undefined): ExecutionCounts {
  if (!members) return counts;
  const ids = new Set(members.map((m) => m.nodeId).filter((id): id is string => !!id));
  const aliases = new Set(members.map((m) => m.alias));
  return withNodes(
    counts,
    counts.nodes.filter((node) => (node.nodeId ? ids.has(node.nodeId) : aliases.has(node.alias))),
  );
}

export function scopeToNode(counts: ExecutionCounts, nodeId: string | null | undefined): ExecutionCounts {
  if (!nodeId) return counts;
  return withNodes(
    counts,
    counts.nodes.filter((node) => node.nodeId === nodeId),
  );
}
