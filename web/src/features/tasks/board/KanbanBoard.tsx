// The kanban board: one column per shown status, pointer drag between
// columns with a ghost, Shift+Left/Right to move a focused card, and
// columns folded to a strip. Wide boards sit side by side; narrow ones page
// one column at a time.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";
import type { Task } from "#/hub/requirements/rows";
import type { Column as ColumnName } from "#/hub/requirements/values/column";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { taskText, type Msg } from "../texts";
import { Card } from "./Card";
import { COLLAPSED_WIDTH, Column } from "./Column";
import { QUICK_MENU_PRESS_MS, QUICK_MENU_PRESS_SLOP_PX } from "./quickMenu";
import { columnAt, dropIndex, loadCollapsed, neighbourColumn, pastThreshold, saveCollapsed, swallowNextClick } from "./drag";

const WIDE_MIN = 700;
const COMPACT_BELOW = 260;
const GAP = 12;
const PAGE_MIN = 240;
const PAGE_FALLBACK = 390;

interface Drag {
  task: Task;
  pointerId: number;
  startX: number;
  startY: number;
  x: number;
  y: number;
  offsetX: number;
  offsetY: number;
  width: number;
  active: boolean;
  over: ColumnName | null;
}

export interface KanbanBoardProps {
  columns: Array<{ column: ColumnName; tasks: Task[] }>;
  capabilities: readonly string[];
  now: Date;
  cardErrors: Readonly<Record<string, Msg>>;
  moving: ReadonlySet<string>;
  hiddenAbandoned: number;
  terms: readonly string[];
  selected: ReadonlySet<string>;
  onShowAbandoned(): void;
  onMove(task: Task, column: ColumnName): void;
  onAdd(column: ColumnName, name: string): void;
  onOpen(task: Task, e: MouseEvent<HTMLDivElement> | null): void;
  onDragging(on: boolean): void;
  onQuickMenu?(task: Task, x: number, y: number): void;
}

export function KanbanBoard(p: KanbanBoardProps) {
  const c = theme.colors;
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [collapsed, setCollapsed] = useState(loadCollapsed);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const focusAfterMove = useRef<string | null>(null);
  useLayoutEffect(() => {
    dragRef.current = drag;
  });
  const track = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    setWidth(el.clientWidth);
    const observer = new ResizeObserver(() => setWidth(el.clientWidth));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => {
    const id = focusAfterMove.current;
    if (!id) return;
    focusAfterMove.current = null;
    box.current?.querySelector<HTMLElement>(`[data-testid="task-card"][data-task-id="${CSS.escape(id)}"]`)?.focus();
  });

  const toggle = (column: ColumnName) => {
    setCollapsed((old) => {
      const next = new Set(old);
      if (!next.delete(column)) next.add(column);
      saveCollapsed(next);
      return next;
    });
  };

  const { onMove, onDragging } = p;
  const finish = useCallback(
    (commit: boolean) => {
      const d = dragRef.current;
      track(null);
      if (!d) return;
      if (d.active) {
        onDragging(false);
        swallowNextClick();
        if (commit && d.over && d.over !== d.task.column) onMove(d.task, d.over);
      }
    },
    [onMove, onDragging],
  );

  useEffect(() => {
    if (!drag) return;
    const move = (e: globalThis.PointerEvent) => {
      const d = dragRef.current;
      if (!d || e.pointerId !== d.pointerId) return;
      const active = d.active || pastThreshold(e.clientX - d.startX, e.clientY - d.startY);
      if (active && !d.active) onDragging(true);
      const over = active ? columnAt(document.elementsFromPoint(e.clientX, e.clientY)) : null;
      track({ ...d, x: e.clientX, y: e.clientY, active, over });
    };
    const up = (e: globalThis.PointerEvent) => {
      if (dragRef.current && e.pointerId === dragRef.current.pointerId) finish(e.type === "pointerup");
    };
    const key = (e: globalThis.KeyboardEvent) => {
      if (e.key === "Escape") finish(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      window.removeEventListener("keydown", key);
    };
    // Listeners follow the drag's start and end only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [drag === null, finish, onDragging]);

  // Touch has no drag here: a still press of QUICK_MENU_PRESS_MS opens the
  // quick menu, and the click that ends it does not also open the card.
  const press = useRef<{ pointerId: number; x: number; y: number; timer: ReturnType<typeof setTimeout> } | null>(null);
  const { onQuickMenu } = p;
  const endPress = useCallback(() => {
    if (press.current) clearTimeout(press.current.timer);
    press.current = null;
  }, []);
  useEffect(() => {
    const move = (e: globalThis.PointerEvent) => {
      const at = press.current;
      if (at && e.pointerId === at.pointerId && Math.hypot(e.clientX - at.x, e.clientY - at.y) > QUICK_MENU_PRESS_SLOP_PX) endPress();
    };
    const up = (e: globalThis.PointerEvent) => {
      if (press.current && e.pointerId === press.current.pointerId) endPress();
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
    return () => {
      endPress();
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
    };
  }, [endPress]);

  const onPointerDown = useCallback((e: PointerEvent<HTMLDivElement>, task: Task) => {
    if (e.pointerType === "touch") {
      if (!onQuickMenu) return;
      endPress();
      const { clientX: x, clientY: y, pointerId } = e;
      press.current = {
        pointerId,
        x,
        y,
        timer: setTimeout(() => {
          press.current = null;
          swallowNextClick();
          onQuickMenu(task, x, y);
        }, QUICK_MENU_PRESS_MS),
      };
      return;
    }
    if (e.button !== 0) return;
    const rect = e.currentTarget.getBoundingClientRect();
    e.currentTarget.setPointerCapture?.(e.pointerId);
    track({
      task,
      pointerId: e.pointerId,
      startX: e.clientX,
      startY: e.clientY,
      x: e.clientX,
      y: e.clientY,
      offsetX: e.clientX - rect.left,
      offsetY: e.clientY - rect.top,
      width: rect.width,
      active: false,
      over: null,
    });
  }, [onQuickMenu, endPress]);

  const onKeyDown = useCallback(
    (e: KeyboardEvent<HTMLDivElement>, task: Task) => {
      if (e.key === "Enter") {
        e.preventDefault();
        p.onOpen(task, null);
      } else if (e.shiftKey && (e.key === "ArrowLeft" || e.key === "ArrowRight")) {
        const to = neighbourColumn(task.column, e.key === "ArrowLeft" ? -1 : 1);
        if (!to) return;
        e.preventDefault();
        focusAfterMove.current = task.id;
        onMove(task, to);
      }
    },
    [p, onMove],
  );

  const wide = width === 0 || width >= WIDE_MIN;
  const open = p.columns.filter((col) => !collapsed.has(col.column));
  const shut = p.columns.length - open.length;
  const each = open.length ? (width - GAP * (p.columns.length - 1) - shut * COLLAPSED_WIDTH) / open.length : width;
  const compact = wide ? each < COMPACT_BELOW : false;
  const page = width > 0 ? Math.max(PAGE_MIN, width - 24) : PAGE_FALLBACK;
  const active = drag?.active ? drag : null;

  return (
    <div
      ref={box}
      data-testid="task-board"
      data-layout={wide ? "wide" : "paged"}
      data-compact={compact ? "true" : "false"}
      style={{
        flex: 1,
        minHeight: 0,
        display: "flex",
        gap: GAP,
        alignItems: "stretch",
        overflowX: wide ? "hidden" : "auto",
        scrollSnapType: wide ? undefined : "x mandatory",
        padding: "4px 0 12px",
      }}
    >
      {p.columns.map(({ column, tasks }) => (
        <div key={column} style={{ display: "flex", flex: collapsed.has(column) ? "none" : wide ? "1 1 0" : `0 0 ${page}px`, minWidth: 0, scrollSnapAlign: "start" }}>
          <Column
            column={column}
            tasks={tasks}
            capabilities={p.capabilities}
            compact={compact}
            collapsed={collapsed.has(column)}
            width={wide ? "auto" : page}
            now={p.now}
            cardErrors={p.cardErrors}
            moving={p.moving}
            dragging={active?.task ?? null}
            dropAt={active && active.over === column ? dropIndex(tasks, active.task, column) : null}
            canAdd={column !== "abandoned" && !active}
            terms={p.terms}
            selected={p.selected}
            footer={
              column === "done" && p.hiddenAbandoned > 0 ? (
                <button
                  type="button"
                  data-testid="task-show-abandoned"
                  onClick={p.onShowAbandoned}
                  style={{ border: "none", background: "transparent", color: c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer", padding: 6 }}
                >
                  {taskText("显示已废弃（{n}）", { n: p.hiddenAbandoned })}
                </button>
              ) : null
            }
            onToggleCollapsed={() => toggle(column)}
            onAdd={(name) => p.onAdd(column, name)}
            onOpen={p.onOpen}
            onPointerDown={onPointerDown}
            onQuickMenu={p.onQuickMenu}
            onSwipeMove={wide ? undefined : p.onMove}
            onKeyDown={onKeyDown}
          />
        </div>
      ))}
      {active ? (
        <div
          aria-hidden
          style={{
            position: "fixed",
            left: active.x - active.offsetX,
            top: active.y - active.offsetY,
            width: active.width,
            transform: "rotate(1.5deg)",
            pointerEvents: "none",
            zIndex: 900,
          }}
        >
          <Card task={active.task} capabilities={p.capabilities} compact={compact} now={p.now} moving={false} ghost />
        </div>
      ) : null}
    </div>
  );
}
