// The Gantt view: one scroller holding a sticky label column, a sticky day
// header and an SVG of the bars. A bar is dragged sideways (mouse or pen)
// to move its due by whole days; the write goes through the board.
import { useLayoutEffect, useMemo, useRef, useState, type PointerEvent } from "react";
import type { Task } from "#/hub/requirements/rows";
import { isClosedColumn } from "#/hub/requirements/values/column";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { dateOfDay, dayOf, dayText, shiftDue, weekdayOfDay } from "../../time";
import { mdText, vt } from "../texts";
import { personNamer, type ViewProps } from "../viewProps";
import {
  defaultGrouping,
  draggedEnd,
  GANTT_DAY_PX,
  GANTT_GROUP_PX,
  GANTT_HEADER_PX,
  GANTT_LABEL_PX,
  GANTT_ROW_PX,
  firstVisibleGroup,
  planGantt,
  type GanttBar,
  type GanttGrouping,
  type GanttScale,
} from "./ganttModel";

// The grouping and scale outlive leaving the view.
const kept: { grouping: GanttGrouping | null; scale: GanttScale } = { grouping: null, scale: "day" };

const md = (day: number) => {
  const { m, d } = dateOfDay(day);
  return mdText(m, d);
};

type Row = { kind: "group"; label: string; color: string | null; count: number } | { kind: "bar"; bar: GanttBar };

export function GanttView(props: ViewProps) {
  const c = theme.colors;
  const [grouping, setGrouping] = useState<GanttGrouping>(() => kept.grouping ?? defaultGrouping(props.projects));
  const [scale, setScale] = useState<GanttScale>(kept.scale);
  const [drag, setDrag] = useState<{ id: string; dx: number } | null>(null);
  const dragStart = useRef<{ x: number; moved: boolean } | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const today = dayOf(props.now);
  const nameOf = useMemo(() => personNamer(props.people), [props.people]);
  const plan = useMemo(() => planGantt(props.tasks, grouping, { today, projects: props.projects, personName: nameOf }), [props.tasks, grouping, today, props.projects, nameOf]);
  const dayPx = GANTT_DAY_PX[scale];
  const days = plan.last - plan.first + 1;
  const chartW = days * dayPx;
  const rows: Row[] = plan.groups.flatMap((g) => [
    { kind: "group" as const, label: g.label ?? vt(grouping === "project" ? "gantt.noProject" : "gantt.noAgent"), color: g.color, count: g.bars.length },
    ...g.bars.map((bar) => ({ kind: "bar" as const, bar })),
  ]);
  const heights = rows.map((r) => (r.kind === "group" ? GANTT_GROUP_PX : GANTT_ROW_PX));
  const tops = heights.reduce<number[]>((acc, h, i) => [...acc, (acc[i] ?? 0) + h], [0]);
  const chartH = tops[tops.length - 1];
  const todayX = (today - plan.first) * dayPx;

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    el.scrollLeft = Math.max(0, todayX - 0.3 * (el.clientWidth - GANTT_LABEL_PX));
    const left = el.scrollLeft;
    el.scrollTop = tops[firstVisibleGroup(rows, plan.first, dayPx, left, left + el.clientWidth - GANTT_LABEL_PX)] ?? 0;
    // Only when the chart's frame changes, not on every refresh.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scale, plan.first]);

  const pick = (g: GanttGrouping) => {
    kept.grouping = g;
    setGrouping(g);
  };
  const pickScale = (s: GanttScale) => {
    kept.scale = s;
    setScale(s);
  };

  const fine = typeof matchMedia === "function" && matchMedia("(pointer: fine)").matches;
  const onDown = (e: PointerEvent<SVGGElement>, bar: GanttBar) => {
    if (e.button !== 0) return;
    dragStart.current = { x: e.clientX, moved: false };
    if (fine && !isClosedColumn(bar.task.column) && !bar.task.readOnly) e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onMove = (e: PointerEvent<SVGGElement>, bar: GanttBar) => {
    const s = dragStart.current;
    if (!s || !e.currentTarget.hasPointerCapture(e.pointerId)) return;
    const dx = e.clientX - s.x;
    if (Math.abs(dx) > 3) s.moved = true;
    if (s.moved) setDrag({ id: bar.task.id, dx });
  };
  const onUp = (e: PointerEvent<SVGGElement>, bar: GanttBar) => {
    const s = dragStart.current;
    dragStart.current = null;
    setDrag(null);
    if (!s) return;
    if (!s.moved) {
      props.onOpen(bar.task);
      return;
    }
    const end = draggedEnd(bar, e.clientX - s.x, dayPx);
    if (end !== bar.end) void props.onDue(bar.task, shiftDue(bar.task.due, end - bar.end));
  };

  const chip = (on: boolean) =>
    ({
      padding: "4px 10px",
      borderRadius: 6,
      border: `1px solid ${on ? c.accent : c.border}`,
      background: on ? `${c.accent}14` : c.card,
      color: on ? c.accent : c.textSecondary,
      fontFamily: UI_FONT_FAMILY,
      fontSize: 12,
      cursor: "pointer",
    }) as const;

  const ticks = Array.from({ length: days }, (_, i) => plan.first + i);
  const barColor = (b: GanttBar) => (isClosedColumn(b.task.column) ? c.textMuted : b.overdue ? c.failed : (props.projects?.find((p) => p.id === b.task.projectId)?.color ?? c.accent));

  return (
    <div data-testid="task-gantt-view" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", gap: 8, paddingBottom: 12 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap", fontSize: 12, color: c.textSecondary }}>
        <button type="button" data-testid="task-gantt-by-project" aria-pressed={grouping === "project"} onClick={() => pick("project")} style={chip(grouping === "project")}>
          {vt("gantt.byProject")}
        </button>
        <button type="button" data-testid="task-gantt-by-agent" aria-pressed={grouping === "agent"} onClick={() => pick("agent")} style={chip(grouping === "agent")}>
          {vt("gantt.byAgent")}
        </button>
        <span style={{ width: 1, height: 16, background: c.border, margin: "0 4px" }} />
        <button type="button" data-testid="task-gantt-scale-day" aria-pressed={scale === "day"} onClick={() => pickScale("day")} style={chip(scale === "day")}>
          {vt("gantt.scaleDay")}
        </button>
        <button type="button" data-testid="task-gantt-scale-week" aria-pressed={scale === "week"} onClick={() => pickScale("week")} style={chip(scale === "week")}>
          {vt("gantt.scaleWeek")}
        </button>
        {plan.undated.length ? <span data-testid="task-gantt-undated-count">{vt("gantt.undatedCount", { n: plan.undated.length })}</span> : null}
        {!props.capabilities.includes("start_date") ? <span style={{ color: c.textMuted }}>{vt("gantt.noStart")}</span> : null}
      </div>
      <div style={{ flex: 1, minHeight: 0, display: "flex", gap: 12 }}>
        {rows.length ? (
          <div ref={scroller} data-testid="task-gantt-scroller" style={{ flex: 1, minWidth: 0, overflow: "auto", border: `1px solid ${c.border}`, borderRadius: 10, position: "relative" }}>
            <div style={{ width: GANTT_LABEL_PX + chartW, position: "relative" }}>
              <div style={{ display: "flex", position: "sticky", top: 0, zIndex: 2, background: c.bg, height: GANTT_HEADER_PX, borderBottom: `1px solid ${c.border}` }}>
                <div style={{ position: "sticky", left: 0, zIndex: 3, width: GANTT_LABEL_PX, flex: "none", background: c.bg, borderRight: `1px solid ${c.border}` }} />
                <svg width={chartW} height={GANTT_HEADER_PX} style={{ flex: "none", display: "block" }} aria-hidden="true">
                  {ticks.map((day) => {
                    const x = (day - plan.first) * dayPx;
                    const { d } = dateOfDay(day);
                    const monday = weekdayOfDay(day) === 0;
                    const first = d === 1 || day === plan.first;
                    return (
                      <g key={day}>
                        {monday ? <line x1={x} x2={x} y1={GANTT_HEADER_PX - 22} y2={GANTT_HEADER_PX} stroke={c.border} /> : null}
                        {first || monday ? (
                          <text x={x + 4} y={16} fontSize={11} fill={c.textSecondary} fontFamily={UI_FONT_FAMILY}>
                            {md(day)}
                          </text>
                        ) : null}
                        {scale === "day" ? (
                          <text x={x + dayPx / 2} y={GANTT_HEADER_PX - 9} fontSize={11} textAnchor="middle" fill={day === today ? c.accent : weekdayOfDay(day) >= 5 ? c.textMuted : c.textSecondary} fontWeight={day === today ? 700 : 400} fontFamily={UI_FONT_FAMILY}>
                            {d}
                          </text>
                        ) : null}
                      </g>
                    );
                  })}
                </svg>
              </div>
              <div style={{ display: "flex" }}>
                <div style={{ position: "sticky", left: 0, zIndex: 1, width: GANTT_LABEL_PX, flex: "none", background: c.card, borderRight: `1px solid ${c.border}` }}>
                  {rows.map((r, i) =>
                    r.kind === "group" ? (
                      <div key={`g${i}`} data-testid="task-gantt-group" style={{ height: GANTT_GROUP_PX, display: "flex", alignItems: "center", gap: 8, padding: "0 12px", fontSize: 12, fontWeight: 600, color: c.textSecondary, background: c.bg, boxSizing: "border-box" }}>
                        {r.color ? <span style={{ width: 8, height: 8, borderRadius: 2, background: r.color }} /> : null}
                        <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{r.label}</span>
                        <span style={{ color: c.textMuted, fontWeight: 400 }}>{r.count}</span>
                      </div>
                    ) : (
                      <button
                        type="button"
                        key={r.bar.task.id}
                        data-testid="task-gantt-label"
                        onClick={() => props.onOpen(r.bar.task)}
                        style={{ display: "flex", alignItems: "center", width: "100%", height: GANTT_ROW_PX, padding: "0 12px 0 28px", border: "none", background: "transparent", textAlign: "left", fontFamily: UI_FONT_FAMILY, fontSize: 13, color: isClosedColumn(r.bar.task.column) ? c.textMuted : c.text, cursor: "pointer" }}
                      >
                        <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{r.bar.task.name}</span>
                      </button>
                    ),
                  )}
                </div>
                <svg width={chartW} height={chartH} style={{ flex: "none", display: "block" }}>
                  {ticks.map((day) =>
                    weekdayOfDay(day) >= 5 && scale === "day" ? <rect key={day} x={(day - plan.first) * dayPx} y={0} width={dayPx} height={chartH} fill={c.textMuted} opacity={0.06} /> : weekdayOfDay(day) === 0 ? <line key={day} x1={(day - plan.first) * dayPx} x2={(day - plan.first) * dayPx} y1={0} y2={chartH} stroke={c.border} /> : null,
                  )}
                  {rows.map((r, i) => (r.kind === "group" ? <rect key={`gb${i}`} x={0} y={tops[i]} width={chartW} height={GANTT_GROUP_PX} fill={c.bg} opacity={0.7} /> : null))}
                  <line data-testid="task-gantt-today" x1={todayX + dayPx / 2} x2={todayX + dayPx / 2} y1={0} y2={chartH} stroke={c.accent} strokeWidth={2} opacity={0.8} />
                  {rows.map((r, i) => {
                    if (r.kind !== "bar") return null;
                    const b = r.bar;
                    const shift = drag?.id === b.task.id ? draggedEnd(b, drag.dx, dayPx) - b.end : 0;
                    const start = b.collapsed ? b.start + shift : Math.max(b.start, plan.first);
                    const end = b.end + shift;
                    const x = (Math.min(start, end) - plan.first) * dayPx + 1;
                    const w = Math.max(dayPx - 2, (end - Math.min(start, end) + 1) * dayPx - 2);
                    const y = tops[i] + 7;
                    const color = barColor(b);
                    const text = vt("gantt.bar", { name: b.task.name, start: md(b.start), end: md(end) });
                    return (
                      <g
                        key={b.task.id}
                        data-testid="task-gantt-bar"
                        data-task={b.task.id}
                        data-overdue={b.overdue ? "true" : undefined}
                        role="img"
                        aria-label={text}
                        onPointerDown={(e) => onDown(e, b)}
                        onPointerMove={(e) => onMove(e, b)}
                        onPointerUp={(e) => onUp(e, b)}
                        onPointerCancel={() => {
                          dragStart.current = null;
                          setDrag(null);
                        }}
                        style={{ cursor: fine ? "grab" : "pointer", touchAction: "pan-y" }}
                      >
                        <title>{fine ? `${text}\n${vt("gantt.drag", { name: b.task.name })}` : text}</title>
                        <rect x={x} y={y} width={w} height={GANTT_ROW_PX - 14} rx={5} fill={color} opacity={isClosedColumn(b.task.column) ? 0.35 : 0.9} />
                        {w > 70 ? (
                          <text x={x + 8} y={y + 14} fontSize={11} fill="#ffffff" fontFamily={UI_FONT_FAMILY} style={{ pointerEvents: "none" }}>
                            {vt("gantt.span", { a: md(b.start), b: md(end) })}
                          </text>
                        ) : null}
                        {shift ? (
                          <text x={x + w + 6} y={y + 14} fontSize={11} fill={c.accent} fontFamily={UI_FONT_FAMILY} data-testid="task-gantt-drag-target">
                            {vt("gantt.dragTo", { date: dayText(end) })}
                          </text>
                        ) : null}
                      </g>
                    );
                  })}
                </svg>
              </div>
            </div>
          </div>
        ) : (
          <div data-testid="task-gantt-empty" style={{ flex: 1, padding: 40, textAlign: "center", color: c.textMuted, fontSize: 13 }}>
            {vt("gantt.noneDated")}
          </div>
        )}
        {plan.undated.length ? <UndatedList tasks={plan.undated} onOpen={props.onOpen} /> : null}
      </div>
    </div>
  );
}

function UndatedList({ tasks, onOpen }: { tasks: readonly Task[]; onOpen(t: Task): void }) {
  const c = theme.colors;
  return (
    <aside data-testid="task-gantt-undated" style={{ width: 200, flex: "none", border: `1px solid ${c.border}`, borderRadius: 10, padding: "10px 12px", overflow: "auto" }}>
      <div style={{ fontSize: 12, fontWeight: 600, color: c.textSecondary }}>{vt("gantt.undated")}</div>
      <div style={{ fontSize: 11, color: c.textMuted, margin: "2px 0 8px" }}>{vt("gantt.undatedHint")}</div>
      {tasks.map((t) => (
        <button type="button" key={t.id} onClick={() => onOpen(t)} style={{ display: "block", width: "100%", textAlign: "left", padding: "5px 0", border: "none", borderTop: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
          {t.name}
        </button>
      ))}
    </aside>
  );
}
