// The Gantt view on a phone: no chart, the dated tasks week by week, opened
// at the first week that is not over yet.
import { useLayoutEffect, useMemo, useRef } from "react";
import { isClosedColumn } from "#/hub/requirements/values/column";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { dateOfDay, dayOf, dueClock } from "../../time";
import { mdText, vt } from "../texts";
import type { ViewProps } from "../viewProps";
import { ganttWeeks, planGantt } from "./ganttModel";

const md = (day: number) => {
  const { m, d } = dateOfDay(day);
  return mdText(m, d);
};

export function GanttWeeks(props: ViewProps) {
  const c = theme.colors;
  const today = dayOf(props.now);
  const { weeks, current } = useMemo(() => ganttWeeks(props.tasks, today), [props.tasks, today]);
  const undated = useMemo(() => planGantt(props.tasks, "project", { today, projects: null, personName: () => "" }).undated, [props.tasks, today]);
  const scroller = useRef<HTMLDivElement>(null);
  const opening = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const el = scroller.current;
    // The scroller is the sections' offset parent.
    if (el && opening.current) el.scrollTop = opening.current.offsetTop;
    // Only when the view opens, not on every refresh.
  }, []);

  return (
    <div data-testid="task-gantt-weeks" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", gap: 8, paddingBottom: 12 }}>
      <div style={{ display: "flex", gap: 8, flexWrap: "wrap", fontSize: 12, color: c.textSecondary }}>
        {undated.length ? <span data-testid="task-gantt-undated-count">{vt("cal.undated", { n: undated.length })}</span> : null}
        {!props.capabilities.includes("start_date") ? <span style={{ color: c.textMuted }}>{vt("gantt.noStart")}</span> : null}
      </div>
      <div ref={scroller} style={{ flex: 1, minHeight: 0, overflowY: "auto", position: "relative" }}>
        {!weeks.length ? <div style={{ padding: 32, textAlign: "center", fontSize: 13, color: c.textMuted }}>{vt("gantt.noneDated")}</div> : null}
        {weeks.map((w, i) => (
          <section
            key={w.monday}
            ref={
              i === current
                ? (el) => {
                    opening.current = el;
                  }
                : undefined
            }
            data-testid="task-gantt-week"
            data-current={i === current ? "true" : undefined}
            style={{ marginBottom: 14 }}
          >
            <h3 style={{ display: "flex", alignItems: "baseline", gap: 8, margin: "0 0 6px", fontSize: 13, fontWeight: 600, color: w.label === "this" ? c.accent : c.textSecondary }}>
              {w.label === "range" ? vt("gantt.weekRange", { a: md(w.monday), b: md(w.monday + 6) }) : vt(`gantt.week.${w.label}`)}
              <span style={{ fontWeight: 400, fontSize: 12, color: c.textMuted }}>{w.bars.length}</span>
            </h3>
            <ul style={{ margin: 0, padding: 0, listStyle: "none", border: `1px solid ${c.border}`, borderRadius: 10, overflow: "hidden", background: c.card }}>
              {w.bars.map((b, j) => {
                const closed = isClosedColumn(b.task.column);
                const clock = dueClock(b.task.due);
                return (
                  <li key={b.task.id} style={{ borderTop: j ? `1px solid ${c.border}` : "none" }}>
                    <button
                      type="button"
                      data-testid="task-gantt-week-task"
                      data-task={b.task.id}
                      data-overdue={b.overdue ? "true" : undefined}
                      aria-label={vt("gantt.bar", { name: b.task.name, start: md(b.start), end: md(b.end) })}
                      onClick={() => props.onOpen(b.task)}
                      style={{ display: "flex", flexDirection: "column", gap: 3, width: "100%", padding: "10px 12px", border: "none", background: "transparent", textAlign: "left", fontFamily: UI_FONT_FAMILY, cursor: "pointer", color: closed ? c.textMuted : c.text }}
                    >
                      <span style={{ fontSize: 14, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", textDecoration: closed ? "line-through" : "none" }}>{b.task.name}</span>
                      <span style={{ display: "flex", gap: 8, fontSize: 12, color: b.overdue ? c.failed : c.textMuted }}>
                        <span>{vt("gantt.span", { a: md(b.start), b: clock ? `${md(b.end)} ${clock}` : md(b.end) })}</span>
                        {b.overdue ? <span style={{ fontWeight: 600 }}>{vt("gantt.overdue")}</span> : null}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          </section>
        ))}
      </div>
    </div>
  );
}
