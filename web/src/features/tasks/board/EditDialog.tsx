// A task's own fields: title, priority and due, saved through the board's
// edit (only what changed is sent).
import { useState } from "react";
import type { TaskDraft } from "#/hub/requirements/patch";
import type { Task } from "#/hub/requirements/rows";
import { offeredColumns, type Column } from "#/hub/requirements/values/column";
import { offeredPriorities, type Priority } from "#/hub/requirements/values/priority";
import { t } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { COLUMN_TEXT, renderMsg, taskText } from "../texts";
import { checkDraft } from "../store/writes";
import { priorityColor } from "./Card";
import { SelectPicker } from "./SelectPicker";

export function EditDialog({ task, capabilities, onSave, onClose }: { task: Task; capabilities: readonly string[]; onSave(draft: TaskDraft, column: Column): Promise<boolean>; onClose(): void }) {
  const c = theme.colors;
  const [name, setName] = useState(task.name);
  const [priority, setPriority] = useState<Priority>(task.priority);
  const [due, setDue] = useState(task.due);
  const [column, setColumn] = useState<Column>(task.column);
  const [saving, setSaving] = useState(false);
  const problem = checkDraft({ name, due });
  const field = { width: "100%", boxSizing: "border-box" as const, padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 };
  const labelStyle = { display: "block", fontSize: 12, color: c.textSecondary, margin: "12px 0 6px" };
  const save = async () => {
    if (problem || saving) return;
    setSaving(true);
    const ok = await onSave({ name, priority, due }, column);
    setSaving(false);
    if (ok) onClose();
  };
  return (
    <Modal label={taskText("编辑任务")} onClose={onClose} testId="task-edit" width={440}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
        style={{ fontFamily: UI_FONT_FAMILY }}
      >
        <div style={{ fontSize: 16, fontWeight: 600 }}>{taskText("编辑任务")}</div>
        <label style={labelStyle} htmlFor="task-edit-name">
          {taskText("标题")}
        </label>
        <input id="task-edit-name" data-testid="task-edit-name" autoFocus value={name} onChange={(e) => setName(e.target.value)} style={field} />
        <span style={labelStyle}>{taskText("状态")}</span>
        <SelectPicker
          testId="task-edit-column"
          label={taskText("状态")}
          value={column}
          options={offeredColumns(capabilities, task.column).map((col) => ({ value: col, label: taskText(COLUMN_TEXT[col]) }))}
          onPick={(v) => setColumn(v as Column)}
        />
        <span style={labelStyle}>{taskText("优先级")}</span>
        <div role="radiogroup" aria-label={taskText("优先级")} style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
          {offeredPriorities(capabilities, task.priority).map((p) => (
            <button
              key={p}
              type="button"
              role="radio"
              aria-checked={p === priority}
              data-testid={`task-edit-priority-${p}`}
              onClick={() => setPriority(p)}
              style={{
                padding: "5px 10px",
                borderRadius: 7,
                border: `1px solid ${p === priority ? priorityColor(p) : c.border}`,
                background: p === priority ? `${priorityColor(p)}1a` : "transparent",
                color: p === priority ? priorityColor(p) : c.textSecondary,
                fontFamily: UI_FONT_FAMILY,
                fontSize: 12,
                cursor: "pointer",
              }}
            >
              {t(`priority.label.${p}`)}
            </button>
          ))}
        </div>
        <label style={labelStyle} htmlFor="task-edit-due">
          {taskText("截止")}
        </label>
        <input id="task-edit-due" data-testid="task-edit-due" value={due} placeholder="2026-10-01" onChange={(e) => setDue(e.target.value)} style={field} />
        {problem && name.trim() ? (
          <div role="alert" style={{ marginTop: 8, fontSize: 12, color: c.failed }}>
            {renderMsg(problem)}
          </div>
        ) : null}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 18 }}>
          <button type="button" onClick={onClose} style={{ padding: "7px 14px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, cursor: "pointer" }}>
            {taskText("取消")}
          </button>
          <button
            type="submit"
            data-testid="task-edit-save"
            disabled={!!problem || saving}
            style={{ padding: "7px 14px", borderRadius: 8, border: "none", background: c.accent, color: "#fff", fontFamily: UI_FONT_FAMILY, cursor: problem ? "default" : "pointer", opacity: problem || saving ? 0.6 : 1 }}
          >
            {taskText("保存")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
