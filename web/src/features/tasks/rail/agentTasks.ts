// The tasks of one agent for its conversation's side rail: those not
// archived whose responsible agent, owner or a participant is the agent (by
// alias or node id), or whose legacy assignee is its alias.
import type { Task } from "#/hub/requirements/rows";

export const RECENT_DONE = 8;

export interface AgentTasks {
  doing: Task[];
  pool: Task[];
  done: Task[];
  open: number;
}

const newestFirst = (a: Task, b: Task) => {
  const x = a.updatedAt ?? "";
  const y = b.updatedAt ?? "";
  return x < y ? 1 : x > y ? -1 : 0;
};

export function requirementsForAgent(rows: readonly Task[], alias: string, nodeId: string | null): AgentTasks {
  const ids = new Set([alias, nodeId].filter((v): v is string => !!v));
  const mine = rows.filter(
    (t) =>
      !t.archived &&
      ([t.agentOwner, t.owner, ...(t.participants ?? [])].some((p) => p && ids.has(p.id)) || (alias !== "" && t.assignee.trim() === alias)),
  );
  const doing = mine.filter((t) => t.column === "doing").sort(newestFirst);
  const pool = mine.filter((t) => t.column === "pool").sort(newestFirst);
  const done = mine.filter((t) => t.column === "done").sort(newestFirst).slice(0, RECENT_DONE);
  return { doing, pool, done, open: doing.length + pool.length };
}

// Until the user picks a tab: the board's tab when the agent has open tasks.
export const defaultRailTab = (open: number): "board" | "dispatched" => (open > 0 ? "board" : "dispatched");
