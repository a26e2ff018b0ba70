// Task priority: the four levels in rank order, and their wire codes.
export const PRIORITIES = ["high", "normal", "low", "lowest"] as const;
export type Priority = (typeof PRIORITIES)[number];

export const isPriority = (v: unknown): v is Priority => typeof v === "string" && (PRIORITIES as readonly string[]).includes(v);
export const readPriority = (v: unknown): Priority => (isPriority(v) ? v : "normal");
export const priorityRank = (p: Priority): number => PRIORITIES.indexOf(p);
export const priorityCode = (p: unknown): string => `P${isPriority(p) ? priorityRank(p) : 1}`;

// `lowest` is offered only by a Hub that knows it, or to keep a task's own value.
export function offeredPriorities(capabilities: readonly string[], current?: Priority): Priority[] {
  return PRIORITIES.filter((p) => p !== "lowest" || capabilities.includes("priority_lowest") || current === "lowest");
}
