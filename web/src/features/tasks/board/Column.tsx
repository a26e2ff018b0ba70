// One status column: its header, the inline add field of an open column,
// the cards, and the place a dragged card would take.
import { useState, type KeyboardEvent, type MouseEvent, type PointerEvent, type ReactNode } from "react";
import type { Task } from "#/hub/requirements/rows";
import type { Column as ColumnName } from "#/hub/requirements/values/column";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { COLUMN_TEXT, taskText, type Msg } from "../texts";
import { Card } from "./Card";
import { SwipeRow } from "./SwipeRow";

export const COLLAPSED_WIDTH = 44;

export function columnColor(column: ColumnName): string {
  const c = theme.colors;
  return column === "doing" ? c.accent : column === "done" ? c.running : column === "abandoned" ? c.rest : c.blocked;
}

export interface ColumnProps {
  column: ColumnName;
  tasks: Task[];
  capabilities: readonly string[];
  compact: boolean;
  collapsed: boolean;
  width: number | string;
  now: Date;
  cardErrors: Readonly<Record<string, Msg>>;
  moving: ReadonlySet<string>;
  // While dragging: the dragged task, and where it would land here.
  dragging: Task | null;
  dropAt: number | null;
  canAdd: boolean;
  terms: readonly string[];
  selected: ReadonlySet<string>;
  footer?: ReactNode;
  onToggleCollapsed(): void;
  onAdd(name: string): void;
  onOpen(task: Task, e: MouseEvent<HTMLDivElement>): void;
  onPointerDown(e: PointerEvent<HTMLDivElement>, task: Task): void;
  onQuickMenu?(task: Task, x: number, y: number): void;
  // Paged phone boards: touch swipes uncover the card's actions.
  onSwipeMove?(task: Task, column: ColumnName): void;
  onKeyDown(e: KeyboardEvent<HTMLDivElement>, task: Task): void;
}

function AddField({ onAdd }: { onAdd(name: string): void }) {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const c = theme.colors;
  if (!open) {
    return (
      <button
        type="button"
        data-testid="task-column-add"
        onClick={() => setOpen(true)}
        style={{ width: "100%", padding: "7px 10px", border: `1px dashed ${c.border}`, borderRadius: 9, background: "transparent", color: c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 12, textAlign: "left", cursor: "pointer" }}
      >
        + {taskText("新建任务")}
      </button>
    );
  }
  return (
    <input
      autoFocus
      data-testid="task-column-input"
      value={text}
      placeholder={taskText("输入标题，回车添加")}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Enter" && !e.nativeEvent.isComposing) {
          e.preventDefault();
          if (text.trim()) onAdd(text);
          setText("");
        } else if (e.key === "Escape") {
          e.stopPropagation();
          setText("");
          setOpen(false);
        }
      }}
      onBlur={() => {
        if (!text.trim()) setOpen(false);
      }}
      style={{ width: "100%", boxSizing: "border-box", padding: "7px 10px", border: `1px solid ${c.accent}`, borderRadius: 9, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, outline: "none" }}
    />
  );
}

function Chevron({ open }: { open: boolean }) {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      <path d={open ? "M15 6l-6 6 6 6" : "M9 6l6 6-6 6"} />
    </svg>
  );
}

export function Column(p: ColumnProps) {
  const c = theme.colors;
  const label = taskText(COLUMN_TEXT[p.column]);
  const dot = <span aria-hidden style={{ width: 8, height: 8, borderRadius: 4, background: columnColor(p.column), flex: "none" }} />;
  if (p.collapsed) {
    return (
      <section
        data-testid="task-column"
        data-column={p.column}
        data-drop-column={p.column}
        data-collapsed="true"
        style={{ flex: "none", width: COLLAPSED_WIDTH, display: "flex", flexDirection: "column", alignItems: "center", gap: 10, padding: "12px 0", borderRadius: 12, background: c.bg, border: `1px solid ${c.border}` }}
      >
        <button
          type="button"
          data-testid="task-column-toggle"
          aria-label={taskText("展开「{v0}」", { v0: label })}
          onClick={p.onToggleCollapsed}
          style={{ border: "none", background: "transparent", color: c.textSecondary, cursor: "pointer", padding: 4 }}
        >
          <Chevron open={false} />
        </button>
        {dot}
        <span style={{ writingMode: "vertical-rl", fontSize: 13, fontWeight: 600, color: c.text, fontFamily: UI_FONT_FAMILY }}>{label}</span>
        <span style={{ fontSize: 12, color: c.textMuted, fontFamily: UI_FONT_FAMILY }}>{p.tasks.length}</span>
      </section>
    );
  }
  const over = p.dragging !== null && p.dropAt !== null;
  const cards: ReactNode[] = p.tasks
    .filter((t) => t.id !== p.dragging?.id || p.dragging.column === p.column)
    .map((t) => (
      <Card
        key={t.id}
        task={t}
        capabilities={p.capabilities}
        compact={p.compact}
        now={p.now}
        error={p.cardErrors[t.id]}
        terms={p.terms}
        selected={p.selected.has(t.id)}
        moving={p.moving.has(t.id) || t.id === p.dragging?.id}
        onOpen={p.onOpen}
        onPointerDown={p.onPointerDown}
        onQuickMenu={p.onQuickMenu}
        onKeyDown={p.onKeyDown}
      />
    ))
    .map((card, i) => {
      const t = p.tasks.filter((x) => x.id !== p.dragging?.id || p.dragging.column === p.column)[i];
      const { onSwipeMove, onQuickMenu } = p;
      return onSwipeMove && onQuickMenu ? (
        <SwipeRow key={t.id} task={t} onMove={(column) => onSwipeMove(t, column)} onMore={(x, y) => onQuickMenu(t, x, y)}>
          {card}
        </SwipeRow>
      ) : (
        card
      );
    });
  if (over && p.dragging && p.dragging.column !== p.column) {
    cards.splice(
      p.dropAt!,
      0,
      <div key="drop" data-testid="task-drop-slot" style={{ height: 44, borderRadius: 10, border: `2px dashed ${columnColor(p.column)}`, background: `${columnColor(p.column)}14` }} />,
    );
  }
  return (
    <section
      data-testid="task-column"
      data-column={p.column}
      data-drop-column={p.column}
      aria-label={label}
      style={{
        flex: typeof p.width === "number" ? `0 0 ${p.width}px` : "1 1 0",
        minWidth: 0,
        width: p.width,
        display: "flex",
        flexDirection: "column",
        borderRadius: 12,
        background: c.bg,
        border: `1px solid ${over ? columnColor(p.column) : c.border}`,
        minHeight: 0,
        fontFamily: UI_FONT_FAMILY,
      }}
    >
      <header style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 12px 8px" }}>
        {dot}
        <span style={{ fontSize: 13, fontWeight: 600, color: c.text }}>{label}</span>
        <span data-testid="task-column-count" style={{ fontSize: 12, color: c.textMuted }}>
          {p.tasks.length}
        </span>
        <button
          type="button"
          data-testid="task-column-toggle"
          aria-label={taskText("收起「{v0}」", { v0: label })}
          onClick={p.onToggleCollapsed}
          style={{ marginLeft: "auto", border: "none", background: "transparent", color: c.textMuted, cursor: "pointer", padding: 4, display: "flex" }}
        >
          <Chevron open />
        </button>
      </header>
      <div style={{ display: "flex", flexDirection: "column", gap: 8, padding: "0 10px 12px", overflowY: "auto", minHeight: 60, flex: 1 }}>
        {p.canAdd ? <AddField onAdd={p.onAdd} /> : null}
        {cards}
        {!cards.length ? (
          <div data-testid="task-column-empty" style={{ padding: "18px 8px", textAlign: "center", fontSize: 12, color: c.textMuted }}>
            {taskText(p.dragging ? "拖到这里" : "没有符合筛选的任务")}
          </div>
        ) : null}
        {p.footer}
      </div>
    </section>
  );
}
