// Whether the viewer may make a change to a task, as a message when not.
import type { Task } from "#/hub/requirements/rows";
import type { Msg } from "../texts";

export type ChangeKind = "column" | "checklist" | "other";

export function accessRefusal(task: Task, change: ChangeKind): Msg | null {
  if (!task.readOnly) return null;
  const fields = task.editFields ?? [];
  if (!fields.length) return { text: "「{name}」是只读的：你没有编辑这张任务的权限", params: { name: task.name } };
  if (change !== "other" && fields.includes(change)) return null;
  const what = fields.length === 2 ? "仅可改状态和检查项" : fields[0] === "column" ? "仅可改状态" : "仅可改检查项";
  return { text: "「{name}」{what}", params: { name: task.name, what: { text: what } } };
}
