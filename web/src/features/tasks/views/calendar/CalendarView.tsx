// The calendar view: a month (6 × 7 from Monday) or one week, tasks on the
// local day of their due. The focused day moves with the arrow keys and
// Page Up/Down; an entry dragged to another day moves its due by the days
// between, keeping its time; a swipe on touch turns the page.
import { useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import type { Task } from "#/hub/requirements/rows";
import { isClosedColumn } from "#/hub/requirements/values/column";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { priorityColor } from "../../board/Card";
import { dateOfDay, dayOf, dueClock, firstOfMonth, shiftDue, weekdayOfDay } from "../../time";
import { mdText, vt } from "../texts";
import type { ViewProps } from "../viewProps";
import { calendarDays, cellCapacity, cellFit, dayDot, DRAG_START_PX, isOverdueEntry, keyMove, placeTasks, swipeStep, turnPage, type CalendarMode } from "./calendarModel";

const kept: { mode: CalendarMode } = { mode: "month" };

export function CalendarView(props: ViewProps) {
  const c = theme.colors;
  const today = dayOf(props.now);
  const [mode, setMode] = useState<CalendarMode>(kept.mode);
  const [anchor, setAnchor] = useState(() => (kept.mode === "month" ? firstOfMonth(today) : today));
  const [focus, setFocus] = useState(today);
  const [open, setOpen] = useState<number | null>(null);
  const [cellH, setCellH] = useState(100);
  const [drag, setDrag] = useState<{ id: string; x: number; y: number; over: number | null } | null>(null);
  const press = useRef<{ task: Task; day: number; x: number; y: number; started: boolean } | null>(null);
  const swipe = useRef<{ x: number; y: number } | null>(null);
  const grid = useRef<HTMLDivElement>(null);
  const placed = useMemo(() => placeTasks(props.tasks), [props.tasks]);
  const days = calendarDays(anchor, mode);
  const shownMonth = dateOfDay(mode === "month" ? anchor : days[3]);
  const rows = mode === "month" ? 6 : 1;
  // A phone's cells are too narrow for names: they show dots, and the
  // focused day's list sits under the grid.
  const phone = !!props.phone;

  useLayoutEffect(() => {
    const el = grid.current;
    if (!el) return;
    const measure = () => {
      const cell = el.querySelector<HTMLElement>("[data-day]");
      if (cell) setCellH(cell.clientHeight);
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [mode]);

  const turn = (step: -1 | 1) => {
    const next = turnPage(anchor, mode, step);
    setAnchor(next);
    setFocus(next);
  };
  const goToday = () => {
    setAnchor(mode === "month" ? firstOfMonth(today) : today);
    setFocus(today);
  };
  const pickMode = (m: CalendarMode) => {
    kept.mode = m;
    setMode(m);
    setAnchor(m === "month" ? firstOfMonth(focus) : focus);
  };
  const focusDay = (day: number) => {
    setFocus(day);
    if (!calendarDays(anchor, mode).includes(day)) setAnchor(mode === "month" ? firstOfMonth(day) : day);
  };
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      setOpen(focus);
      return;
    }
    const next = keyMove(focus, e.key);
    if (next === null) return;
    e.preventDefault();
    focusDay(next);
  };

  const onEntryDown = (e: PointerEvent<HTMLElement>, task: Task, day: number) => {
    e.stopPropagation();
    if (e.button !== 0) return;
    press.current = { task, day, x: e.clientX, y: e.clientY, started: false };
    if (e.pointerType !== "touch" && !isClosedColumn(task.column) && !task.readOnly) e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onEntryMove = (e: PointerEvent<HTMLElement>) => {
    const p = press.current;
    if (!p || !e.currentTarget.hasPointerCapture(e.pointerId)) return;
    if (!p.started && Math.hypot(e.clientX - p.x, e.clientY - p.y) < DRAG_START_PX) return;
    p.started = true;
    const under = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>("[data-day]");
    setDrag({ id: p.task.id, x: e.clientX, y: e.clientY, over: under ? Number(under.dataset.day) : null });
  };
  const onEntryUp = (e: PointerEvent<HTMLElement>) => {
    const p = press.current;
    press.current = null;
    setDrag(null);
    if (!p) return;
    if (!p.started) {
      props.onOpen(p.task);
      return;
    }
    const under = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>("[data-day]");
    const to = under ? Number(under.dataset.day) : null;
    if (to !== null && to !== p.day) void props.onDue(p.task, shiftDue(p.task.due, to - p.day));
  };

  const fit = cellFit.bind(null, cellCapacity(cellH));
  const chip = (on: boolean) =>
    ({ padding: "4px 10px", borderRadius: 6, border: `1px solid ${on ? c.accent : c.border}`, background: on ? `${c.accent}14` : c.card, color: on ? c.accent : c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" }) as const;
  const dayLabel = (day: number) => {
    const { m, d } = dateOfDay(day);
    return vt("cal.dayTitle", { md: mdText(m, d), wd: vt(`cal.wd.${weekdayOfDay(day)}`) });
  };
  const shownDay = open ?? (phone ? focus : null);
  const when = (t: Task) => dueClock(t.due) || vt("cal.allDay");

  return (
    <div
      data-testid="task-calendar-view"
      style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", gap: 8, paddingBottom: 12, overflowY: phone ? "auto" : undefined }}
      onPointerDown={(e) => {
        if (e.pointerType === "touch") swipe.current = { x: e.clientX, y: e.clientY };
      }}
      onPointerUp={(e) => {
        const s = swipe.current;
        swipe.current = null;
        if (!s || e.pointerType !== "touch") return;
        const step = swipeStep(e.clientX - s.x, e.clientY - s.y);
        if (step) turn(step);
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap", fontSize: 12, color: c.textSecondary }}>
        <button type="button" data-testid="task-calendar-prev" onClick={() => turn(-1)} style={chip(false)}>
          {vt("cal.prev")}
        </button>
        <button type="button" data-testid="task-calendar-today" onClick={goToday} style={chip(false)}>
          {vt("cal.today")}
        </button>
        <button type="button" data-testid="task-calendar-next" onClick={() => turn(1)} style={chip(false)}>
          {vt("cal.next")}
        </button>
        <span data-testid="task-calendar-title" style={{ fontSize: 15, fontWeight: 600, color: c.text, margin: "0 8px" }}>
          {vt("cal.title", { y: shownMonth.y, m: shownMonth.m })}
        </span>
        <button type="button" data-testid="task-calendar-month" aria-pressed={mode === "month"} onClick={() => pickMode("month")} style={chip(mode === "month")}>
          {vt("cal.month")}
        </button>
        <button type="button" data-testid="task-calendar-week" aria-pressed={mode === "week"} onClick={() => pickMode("week")} style={chip(mode === "week")}>
          {vt("cal.weekMode")}
        </button>
        {placed.undated ? (
          <span data-testid="task-calendar-undated" style={{ marginLeft: "auto" }}>
            {vt("cal.undated", { n: placed.undated })}
          </span>
        ) : null}
      </div>
      <div style={{ display: "grid", gridTemplateColumns: "repeat(7, 1fr)", fontSize: 12, color: c.textMuted, textAlign: "center" }}>
        {Array.from({ length: 7 }, (_, i) => (
          <div key={i} style={{ padding: "2px 0" }}>
            {vt(`cal.wd.${i}`)}
          </div>
        ))}
      </div>
      <div style={{ flex: phone ? "none" : 1, minHeight: 0, display: "flex", flexDirection: phone ? "column" : "row", gap: phone ? 10 : 12 }}>
        <div
          ref={grid}
          role="grid"
          tabIndex={0}
          aria-label={vt("cal.title", { y: shownMonth.y, m: shownMonth.m })}
          aria-activedescendant={`task-cal-day-${focus}`}
          data-testid="task-calendar-grid"
          onKeyDown={onKey}
          style={{ flex: phone ? "none" : 1, minWidth: 0, display: "grid", gridTemplateColumns: "repeat(7, minmax(0, 1fr))", gridTemplateRows: phone ? `repeat(${rows}, 48px)` : `repeat(${rows}, minmax(0, 1fr))`, border: `1px solid ${c.border}`, borderRadius: 10, overflow: "hidden", outline: "none" }}
        >
          {days.map((day, i) => {
            const list = placed.byDay.get(day) ?? [];
            const { shown, more } = phone ? { shown: 0, more: 0 } : fit(list.length);
            const { d, m } = dateOfDay(day);
            const outside = mode === "month" && m !== shownMonth.m;
            const dot = dayDot(list);
            const isFocus = day === focus;
            return (
              <div
                key={day}
                id={`task-cal-day-${day}`}
                role="gridcell"
                aria-selected={isFocus}
                aria-label={`${dayLabel(day)}${more ? `,${vt("cal.moreLabel", { n: more })}` : ""}`}
                data-day={day}
                data-testid="task-calendar-day"
                data-count={list.length}
                onClick={() => {
                  setFocus(day);
                  setOpen(day);
                }}
                style={{
                  position: "relative",
                  minHeight: 0,
                  overflow: "hidden",
                  padding: "0 4px 4px",
                  borderRight: i % 7 === 6 ? "none" : `1px solid ${c.border}`,
                  borderBottom: i >= days.length - 7 ? "none" : `1px solid ${c.border}`,
                  background: drag?.over === day ? `${c.accent}1f` : outside ? c.bg : c.card,
                  boxShadow: isFocus ? `inset 0 0 0 2px ${c.accent}66` : undefined,
                  cursor: "pointer",
                }}
              >
                <div style={{ height: 28, display: "flex", alignItems: "center", gap: 4, fontSize: 12 }}>
                  <span
                    style={{
                      minWidth: 22,
                      height: 22,
                      lineHeight: "22px",
                      borderRadius: 11,
                      textAlign: "center",
                      background: day === today ? c.accent : "transparent",
                      color: day === today ? "#ffffff" : outside ? c.textMuted : c.text,
                      fontWeight: day === today ? 700 : 500,
                    }}
                  >
                    {d}
                  </span>
                  {dot && !phone ? <span data-dot={dot} style={{ width: 5, height: 5, borderRadius: 3, background: dot === "open" ? c.accent : c.textMuted }} /> : null}
                </div>
                {phone && list.length ? (
                  <div data-dot={dot ?? undefined} aria-hidden="true" style={{ display: "flex", justifyContent: "center", gap: 3, marginTop: -2 }}>
                    {list.slice(0, 3).map((t) => (
                      <span key={t.id} style={{ width: 5, height: 5, borderRadius: 3, background: isClosedColumn(t.column) ? c.textMuted : isOverdueEntry(t, day, today) ? c.failed : c.accent }} />
                    ))}
                  </div>
                ) : null}
                {list.slice(0, shown).map((t) => {
                  const overdue = isOverdueEntry(t, day, today);
                  const closed = isClosedColumn(t.column);
                  return (
                    <div
                      key={t.id}
                      data-testid="task-calendar-entry"
                      data-task={t.id}
                      aria-label={vt("cal.entry", { name: t.name, when: when(t) })}
                      onPointerDown={(e) => onEntryDown(e, t, day)}
                      onPointerMove={onEntryMove}
                      onPointerUp={onEntryUp}
                      onClick={(e) => e.stopPropagation()}
                      style={{
                        height: 20,
                        marginBottom: 2,
                        display: "flex",
                        alignItems: "center",
                        gap: 4,
                        padding: "0 6px",
                        borderRadius: 4,
                        fontSize: 12,
                        background: overdue ? `${c.failed}1a` : closed ? "transparent" : `${c.accent}12`,
                        color: overdue ? c.failed : closed ? c.textMuted : c.text,
                        textDecoration: closed ? "line-through" : undefined,
                        opacity: drag?.id === t.id ? 0.4 : 1,
                        whiteSpace: "nowrap",
                        overflow: "hidden",
                        cursor: "grab",
                        touchAction: "none",
                      }}
                    >
                      <span style={{ width: 3, height: 12, borderRadius: 2, flex: "none", background: closed ? c.textMuted : priorityColor(t.priority) }} />
                      {dueClock(t.due) ? <span style={{ color: c.textSecondary, flex: "none" }}>{dueClock(t.due)}</span> : null}
                      <span style={{ overflow: "hidden", textOverflow: "ellipsis" }}>{t.name}</span>
                    </div>
                  );
                })}
                {more ? (
                  <div data-testid="task-calendar-more" aria-label={vt("cal.moreLabel", { n: more })} style={{ fontSize: 12, color: c.textSecondary, padding: "0 6px", height: 20, lineHeight: "20px" }}>
                    {vt("cal.more", { n: more })}
                  </div>
                ) : null}
              </div>
            );
          })}
        </div>
        {shownDay !== null ? (
          <aside data-testid="task-calendar-day-list" style={{ width: phone ? "auto" : 220, flex: "none", border: `1px solid ${c.border}`, borderRadius: 10, padding: "10px 12px", overflow: "auto" }}>
            <div style={{ display: "flex", alignItems: "center" }}>
              <div style={{ flex: 1, fontSize: 13, fontWeight: 600 }}>{dayLabel(shownDay)}</div>
              {phone ? null : <button type="button" aria-label="×" onClick={() => setOpen(null)} style={{ border: "none", background: "transparent", color: c.textMuted, cursor: "pointer", fontSize: 14 }}>
                ×
              </button>}
            </div>
            {(placed.byDay.get(shownDay) ?? []).length ? (
              (placed.byDay.get(shownDay) ?? []).map((t) => (
                <button
                  type="button"
                  key={t.id}
                  aria-label={vt("cal.entry", { name: t.name, when: when(t) })}
                  onClick={() => props.onOpen(t)}
                  style={{ display: "flex", gap: 6, width: "100%", textAlign: "left", padding: "6px 0", border: "none", borderTop: `1px solid ${c.border}`, background: "transparent", color: isClosedColumn(t.column) ? c.textMuted : c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}
                >
                  <span style={{ color: c.textSecondary, flex: "none", minWidth: 36 }}>{when(t)}</span>
                  <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{t.name}</span>
                </button>
              ))
            ) : (
              <div style={{ fontSize: 12, color: c.textMuted, marginTop: 8 }}>{vt("cal.dayEmpty")}</div>
            )}
          </aside>
        ) : null}
      </div>
    </div>
  );
}
