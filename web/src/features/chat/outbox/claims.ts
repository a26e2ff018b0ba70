// Task ids that a successful send was answered with. Such a Hub row is that
// send's own: it must never confirm another, identical message by its text
// (on Hubs that keep no request id), even after its own local row is gone.
const CLAIMS_KEPT = 500;

export function createTaskClaims(limit = CLAIMS_KEPT) {
  const ids = new Set<string>();
  return {
    claim(taskId: unknown): void {
      if (typeof taskId !== "string" || !taskId) return;
      ids.delete(taskId);
      ids.add(taskId);
      while (ids.size > limit) ids.delete(ids.values().next().value as string);
    },
    all: (): ReadonlySet<string> => new Set(ids),
  };
}

export const taskClaims = createTaskClaims();
