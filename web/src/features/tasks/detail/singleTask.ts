import type { Task } from "#/hub/requirements/rows";
import { isRequirementsHubError } from "#/hub/requirements/errors";

// What a task window shows for its one task: the Hub's own copy of it (the
// board's list holds only summaries), else the list's row, else why not.
export type SingleTask = { ok: true; task: Task } | { ok: false; message: string };

export const SINGLE_TASK_GONE = "这个任务已不存在,或不在当前网络";

export function singleTaskOutcome(taskId: string, fetched: { task: Task | null } | { error: unknown }, list: readonly Task[] | null): SingleTask {
  if ("task" in fetched && fetched.task) return { ok: true, task: fetched.task };
  const held = list?.find((t) => t.id === taskId);
  if (held) return { ok: true, task: held };
  // A refusal other than "not found" is the load error itself.
  if ("error" in fetched && isRequirementsHubError(fetched.error) && fetched.error.status !== 404) return { ok: false, message: fetched.error.message };
  return { ok: false, message: SINGLE_TASK_GONE };
}
