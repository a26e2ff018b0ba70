// Short ids of tasks: "#seq" when the Hub numbers them, else an id prefix.
export const idPrefix = (id: string): string => id.replace(/^req_/, "").replace(/-/g, "").slice(0, 8);

export function shortTaskId(task: { id: string; seq?: number | null }, capabilities: readonly string[]): string {
  return capabilities.includes("requirement_seq") && task.seq ? `#${task.seq}` : idPrefix(task.id);
}

// Whether a query names this task: #n or n equal to its seq, the whole id,
// or a prefix of 8 or more characters of the id without "req_".
export function queryMatchesId(query: string, task: { id: string; seq?: number | null }): boolean {
  const q = query.trim();
  const num = /^#?([0-9]{1,15})$/.exec(q);
  if (num) return task.seq != null && Number(num[1]) === task.seq;
  if (q.toLowerCase() === task.id.toLowerCase()) return true;
  const bare = q.replace(/^req_/i, "").toLowerCase();
  const own = task.id.replace(/^req_/, "").toLowerCase();
  return bare.length >= 8 && own.startsWith(bare);
}
