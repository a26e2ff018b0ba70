// Which network events can change an agent's execution counts. Stage
// signals arrive many times per task; only the first sign that a task has
// started moves a count, so the tasks seen starting are remembered.

export const STARTED_MEMORY = 512;
const WORKING_STAGES: ReadonlySet<string> = new Set(["thinking", "tool", "responding"]);
const ENDINGS: ReadonlySet<string> = new Set(["new_reply", "task_cancelled", "task_failed"]);
const ARRIVALS: ReadonlySet<string> = new Set(["new_task", "task_created"]);

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// Insertion-ordered, so the oldest is dropped first.
export class StartedTasks {
  private readonly ids = new Set<string>();

  has(id: string): boolean {
    return this.ids.has(id);
  }

  add(id: string): void {
    this.ids.delete(id);
    this.ids.add(id);
    while (this.ids.size > STARTED_MEMORY) this.ids.delete(this.ids.values().next().value as string);
  }

  forget(id: string): void {
    this.ids.delete(id);
  }

  get size(): number {
    return this.ids.size;
  }
}

// alias null: the counts of the whole network (the Studio).
export function executionWake(event: unknown, alias: string | null, started: StartedTasks): boolean {
  if (typeof event !== "object" || event === null) return false;
  const e = event as Record<string, unknown>;
  const type = text(e.type);
  const taskId = text(e.task_id);
  const from = text(e.from);
  const to = text(e.to);
  if (ENDINGS.has(type)) {
    if (taskId) started.forget(taskId);
    return alias === null || from === "" || from === alias || to === alias;
  }
  if (ARRIVALS.has(type)) return alias === null || to === alias;
  if (type !== "task_stage" || (alias !== null && to !== alias)) return false;
  const queue = e.queue;
  if (typeof queue === "object" && queue !== null) return true;
  if (!taskId || started.has(taskId)) return false;
  if (text(e.consumed_at) === "" && !WORKING_STAGES.has(text(e.stage).toLowerCase())) return false;
  started.add(taskId);
  return true;
}
