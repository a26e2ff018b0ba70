// One task on the board. Every Hub text is a text node; only colours from
// the value types reach `style`.
import { memo, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import type { Task } from "#/hub/requirements/rows";
import { dueInfo, type DueTone } from "#/hub/requirements/values/due";
import { priorityCode } from "#/hub/requirements/values/priority";
import { shortTaskId } from "#/hub/requirements/values/shortId";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { renderMsg, taskText, type Msg } from "../texts";
import { Highlighted } from "./Highlighted";

const PRIORITY_COLOR = {
  light: { high: "#dc2626", normal: "#2563eb", low: "#64748b", lowest: "#94a3b8" },
  dark: { high: "#f87171", normal: "#7aa2ff", low: "#a1a1aa", lowest: "#71717a" },
} as const;

export const priorityColor = (p: Task["priority"]): string => PRIORITY_COLOR[theme.themeMode()][p];

export function toneColor(tone: DueTone): string {
  const c = theme.colors;
  return tone === "overdue" ? c.failed : tone === "today" || tone === "tomorrow" ? c.blocked : c.textSecondary;
}

export interface CardProps {
  task: Task;
  capabilities: readonly string[];
  compact: boolean;
  now: Date;
  error?: Msg;
  moving: boolean;
  ghost?: boolean;
  terms?: readonly string[];
  selected?: boolean;
  onOpen?(task: Task, e: MouseEvent<HTMLDivElement>): void;
  onPointerDown?(e: PointerEvent<HTMLDivElement>, task: Task): void;
  onKeyDown?(e: KeyboardEvent<HTMLDivElement>, task: Task): void;
  onQuickMenu?(task: Task, x: number, y: number): void;
}

const NO_TERMS: readonly string[] = [];

function Chip({ text, color, testId }: { text: string; color: string; testId?: string }) {
  return (
    <span
      data-testid={testId}
      style={{ display: "inline-block", padding: "1px 6px", borderRadius: 5, fontSize: 11, lineHeight: "16px", color, background: `${color}1a`, whiteSpace: "nowrap" }}
    >
      {text}
    </span>
  );
}

export const Card = memo(function Card({ task, capabilities, compact, now, error, moving, ghost, terms = NO_TERMS, selected = false, onOpen, onPointerDown, onKeyDown, onQuickMenu }: CardProps) {
  const c = theme.colors;
  const due = dueInfo(task.due, now, task.archived === true || task.column === "done" || task.column === "abandoned");
  const checklist = task.checklist ? { total: task.checklist.length, done: task.checklist.filter((i) => i.done).length } : task.checklistCount;
  const tags = (task.tags ?? []).slice(0, compact ? 1 : 3);
  return (
    <div
      role="button"
      tabIndex={ghost ? -1 : 0}
      data-testid={ghost ? "task-card-ghost" : "task-card"}
      data-task-id={task.id}
      data-column={task.column}
      aria-label={taskText("打开任务：{v0}", { v0: task.name })}
      data-selected={selected ? "true" : undefined}
      aria-pressed={selected || undefined}
      onClick={(e) => onOpen?.(task, e)}
      onPointerDown={(e) => onPointerDown?.(e, task)}
      onKeyDown={(e) => onKeyDown?.(e, task)}
      onContextMenu={
        onQuickMenu
          ? (e) => {
              e.preventDefault();
              onQuickMenu(task, e.clientX, e.clientY);
            }
          : undefined
      }
      style={{
        boxSizing: "border-box",
        padding: compact ? "8px 10px" : "10px 12px",
        borderRadius: 10,
        background: c.card,
        border: `1px solid ${error ? c.failed : selected ? c.accent : c.border}`,
        outline: selected ? `2px solid ${c.accent}40` : undefined,
        boxShadow: ghost ? "0 12px 28px rgba(0,0,0,0.22)" : "0 1px 2px rgba(0,0,0,0.04)",
        color: c.text,
        fontFamily: UI_FONT_FAMILY,
        cursor: "pointer",
        opacity: moving ? 0.7 : 1,
        userSelect: "none",
        outlineOffset: 2,
      }}
    >
      <div
        style={{
          fontSize: 13,
          lineHeight: "19px",
          fontWeight: 500,
          overflow: "hidden",
          display: "-webkit-box",
          WebkitLineClamp: 2,
          WebkitBoxOrient: "vertical",
          wordBreak: "break-word",
          textDecoration: task.column === "abandoned" ? "line-through" : undefined,
          color: task.column === "abandoned" ? c.textSecondary : c.text,
        }}
      >
        <Highlighted text={task.name} terms={terms} />
      </div>
      <div style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 6, marginTop: 8, fontSize: 11, color: c.textSecondary }}>
        <Chip text={priorityCode(task.priority)} color={priorityColor(task.priority)} testId="task-card-priority" />
        {due.label ? (
          <span data-testid="task-card-due" data-tone={due.tone} style={{ color: toneColor(due.tone), whiteSpace: "nowrap" }}>
            {taskText(due.label)}
          </span>
        ) : null}
        {!compact && task.children && task.children.total > 0 ? <span>{taskText("子任务 {done}/{total}", { ...task.children })}</span> : null}
        {!compact && checklist && checklist.total > 0 ? <span>{taskText("检查项 {done}/{total}", { ...checklist })}</span> : null}
        {tags.map((tag) => (
          <Chip key={tag} text={tag} color={c.textSecondary} />
        ))}
        <span style={{ marginLeft: "auto", color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>{shortTaskId(task, capabilities)}</span>
      </div>
      {error ? (
        <div data-testid="task-card-error" role="alert" style={{ marginTop: 6, fontSize: 12, color: c.failed }}>
          {renderMsg(error)}
        </div>
      ) : null}
    </div>
  );
});
