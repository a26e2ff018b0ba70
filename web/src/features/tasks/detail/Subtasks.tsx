// The parent line and the subtasks: children in column order with their
// status, progress over the live ones, and a new subtask typed in place
// (never below the fifth level; it takes the parent's project when that
// project can still take tasks).
import { useState } from "react";
import type { Task } from "#/hub/requirements/rows";
import { theme } from "#/platform/appearance/theme";
import { useTaskBoard } from "../store/boardStore";
import type { BoardWrites } from "../store/writes";
import { COLUMN_TEXT, taskText } from "../texts";
import { canAddSubtask, childProgress, childrenOf, parentLine } from "./subtasks";
import { linkButton, sectionLabel, textInput } from "./detailStyles";
import { dt } from "./texts";

export function ParentLine({ task, onOpen }: { task: Task; onOpen?: (id: string) => void }) {
  const items = useTaskBoard((s) => s.items);
  const line = parentLine(task, items);
  if (!line.length) return null;
  return (
    <div data-testid="task-parent-line" style={{ display: "flex", flexWrap: "wrap", gap: 4, fontSize: 12, color: theme.colors.textSecondary }}>
      <span>{dt("sub.belongs")}</span>
      {line.map((p, i) => (
        <span key={p.id}>
          {i ? " › " : ""}
          <button type="button" onClick={() => onOpen?.(p.id)} style={{ ...linkButton(), color: theme.colors.textSecondary, textDecoration: "underline" }}>
            {p.name}
          </button>
        </span>
      ))}
    </div>
  );
}

export function Subtasks({ task, editable, writes, onOpen }: { task: Task; editable: boolean; writes: BoardWrites; onOpen?: (id: string) => void }) {
  const c = theme.colors;
  const items = useTaskBoard((s) => s.items);
  const projects = useTaskBoard((s) => s.projects);
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const kids = childrenOf(task, items);
  const progress = childProgress(kids);
  const room = canAddSubtask(task, items);
  const projectOpen = !!task.projectId && !!projects?.some((p) => p.id === task.projectId && !p.archived);

  const create = async () => {
    if (busy || !text.trim()) return;
    setBusy(true);
    const made = await writes.create({ name: text, priority: "normal", due: "", parentId: task.id, projectId: projectOpen ? task.projectId : undefined });
    setBusy(false);
    if (made) {
      setText("");
      setAdding(false);
    }
  };

  return (
    <section data-testid="task-subtasks">
      <div style={{ ...sectionLabel(), display: "flex", gap: 8 }}>
        <span>{dt("sub.title")}</span>
        {progress.total ? <span data-testid="task-subtasks-progress" style={{ color: c.textMuted }}>{dt("sub.progress", progress)}</span> : null}
      </div>
      {kids.map((k) => (
        <div key={k.id} data-testid="task-subtask" style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, padding: "3px 0" }}>
          <span style={{ fontSize: 11, padding: "1px 7px", borderRadius: 999, border: `1px solid ${c.border}`, color: c.textSecondary, flexShrink: 0 }}>{taskText(COLUMN_TEXT[k.column])}</span>
          <button
            type="button"
            onClick={() => onOpen?.(k.id)}
            style={{ ...linkButton(), fontSize: 13, color: k.column === "done" || k.column === "abandoned" ? c.textMuted : c.text, textAlign: "left", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", minWidth: 0 }}
          >
            {k.name}
          </button>
        </div>
      ))}
      {editable ? (
        !room ? (
          <div data-testid="task-subtask-too-deep" style={{ fontSize: 12, color: c.textMuted }}>{dt("sub.tooDeep")}</div>
        ) : adding ? (
          <div style={{ display: "flex", gap: 6, marginTop: 4 }}>
            <input
              data-testid="task-subtask-input"
              autoFocus
              value={text}
              maxLength={120}
              disabled={busy}
              placeholder={dt("sub.placeholder")}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  void create();
                }
                if (e.key === "Escape") {
                  e.preventDefault();
                  e.stopPropagation();
                  setAdding(false);
                  setText("");
                }
              }}
              style={textInput()}
            />
            {busy ? <span style={{ fontSize: 12, color: c.textMuted, alignSelf: "center" }}>{dt("sub.creating")}</span> : null}
          </div>
        ) : (
          <button type="button" data-testid="task-subtask-add" onClick={() => setAdding(true)} style={{ ...linkButton(), marginTop: 2 }}>
            ＋ {dt("sub.new")}
          </button>
        )
      ) : kids.length ? null : (
        <div style={{ fontSize: 12, color: c.textMuted }}>—</div>
      )}
    </section>
  );
}
