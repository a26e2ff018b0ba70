// The Studio sheet's list of agents at work: only nodes with a running
// task, the busiest first, then by alias.
import type { ExecutionCounts, ExecutionNode } from "./readExecution";

const collator = new Intl.Collator("zh-CN");

export function busyNodes(counts: ExecutionCounts): ExecutionNode[] {
  return counts.nodes.filter((n) => n.executing > 0).sort((a, b) => b.executing - a.executing || collator.compare(a.alias, b.alias));
}
