// The list's list-valued and people cells save through the board's patch
// write; a refusal shows on the board's banner like the other cells'.
import type { Task } from "#/hub/requirements/rows";
import { issuesForWrite } from "#/hub/requirements/values/issues";
import type { BoardWrites } from "../../store/writes";
import type { Msg } from "../../texts";
import type { CellChange } from "../viewProps";

export async function cellPatch(writes: Pick<BoardWrites, "patch">, task: Task, change: CellChange, failed: (line: Msg) => void): Promise<boolean> {
  const patch =
    change.field === "owner"
      ? { owner: change.value && { kind: change.value.kind, id: change.value.id } }
      : change.field === "participants"
        ? { participants: change.value.map((p) => ({ kind: p.kind, id: p.id })) }
        : change.field === "tags"
          ? { tags: change.value }
          : change.field === "issues"
            ? { issues: issuesForWrite(change.value) }
            : null;
  if (!patch) return false;
  const r = await writes.patch(task.id, patch);
  if (!r.ok) failed({ text: "「{name}」{what}", params: { name: task.name, what: r.error } });
  return r.ok;
}
