// The due picker: a field that opens a month panel (six Monday weeks),
// shortcuts, all-day or a time with hour, minute and second fields, and
// "确定" / "清除". Keys move the focused day while the panel has focus.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import { dueShortcut, formatDueFull, parseDue } from "#/hub/requirements/values/due";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { addMonths, dateOfDay, dayNumber, dayOf, firstOfMonth } from "../time";
import { calendarDays } from "../views/calendar/calendarModel";
import { DUE_PANEL_WIDTH, openPanel, panelKey, panelValue, type DuePanelState, type PanelTime } from "./duePanel";
import { padTimeField, timeFieldAccepts, timeFieldValid } from "./rules";
import { linkButton, smallButton } from "./detailStyles";
import { dt } from "./texts";

export interface DuePickerProps {
  value: string;
  editable: boolean;
  timesAllowed: boolean;
  testId: string;
  // The field's wording: the due by default.
  kind?: "due" | "start";
  onPick(value: string): void;
  now?: () => Date;
}

export function DuePicker({ value, editable, timesAllowed, testId, kind = "due", onPick, now = () => new Date() }: DuePickerProps) {
  const c = theme.colors;
  const [panel, setPanel] = useState<DuePanelState | null>(null);
  const [month, setMonth] = useState(0);
  const box = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const open = () => {
    const s = openPanel(value, now(), timesAllowed);
    setPanel(s);
    setMonth(firstOfMonth(s.day));
  };
  useEffect(() => {
    if (!panel) return;
    const away = (e: PointerEvent) => box.current && !box.current.contains(e.target as Node) && setPanel(null);
    document.addEventListener("pointerdown", away, true);
    return () => document.removeEventListener("pointerdown", away, true);
  }, [panel]);
  useEffect(() => {
    if (panel) grid.current?.focus();
    // Focus the grid once, when the panel opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [panel !== null]);

  const full = value && parseDue(value) ? formatDueFull(value) : "";
  const label = full ? dt(kind === "due" ? "due.field" : "due.startField", { v0: full }) : dt(kind === "due" ? "due.empty" : "due.startEmpty");
  const commit = (s: DuePanelState) => {
    const v = panelValue(s, timesAllowed);
    if (v === null) return;
    setPanel(null);
    if (v !== value) onPick(v);
  };
  const pickDay = (day: number) => panel && setPanel({ ...panel, day });
  const setTime = (k: keyof PanelTime, text: string) => panel && timeFieldAccepts(text) && setPanel({ ...panel, time: { ...panel.time, [k]: text } });

  const field: CSSProperties = { width: "100%", boxSizing: "border-box", textAlign: "left", padding: "6px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: full ? c.text : c.textMuted, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: editable ? "pointer" : "default" };
  if (!editable) return <div data-testid={testId} style={{ fontSize: 13 }}>{full || "—"}</div>;

  const today = dayOf(now());
  const { y, m } = dateOfDay(month);
  const timeBox = (k: keyof PanelTime, unit: string) =>
    panel ? (
      <label style={{ display: "inline-flex", alignItems: "center", gap: 3 }}>
        <input
          data-testid={`${testId}-${k}`}
          inputMode="numeric"
          aria-label={unit}
          value={panel.time[k]}
          onChange={(e) => setTime(k, e.target.value)}
          onBlur={(e) => setTime(k, padTimeField(e.target.value))}
          style={{ width: 34, padding: "4px 4px", textAlign: "center", borderRadius: 6, border: `1px solid ${timeFieldValid(k, panel.time[k]) ? c.border : c.failed}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12 }}
        />
        <span style={{ fontSize: 12, color: c.textSecondary }}>{unit}</span>
      </label>
    ) : null;

  return (
    <div ref={box} style={{ position: "relative" }}>
      <button type="button" data-testid={testId} aria-expanded={!!panel} onClick={() => (panel ? setPanel(null) : open())} style={field}>
        {label}
      </button>
      {panel ? (
        <div
          data-testid={`${testId}-panel`}
          role="dialog"
          aria-label={dt(kind === "due" ? "detail.due" : "more.start")}
          style={{ position: "absolute", zIndex: 20, top: "100%", left: 0, marginTop: 4, width: DUE_PANEL_WIDTH, boxSizing: "border-box", padding: 12, borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, boxShadow: "0 10px 28px rgba(0,0,0,0.18)", fontFamily: UI_FONT_FAMILY }}
        >
          <div style={{ display: "flex", alignItems: "center", marginBottom: 8 }}>
            <button type="button" aria-label={dt("due.prevMonth")} onClick={() => setMonth(addMonths(month, -1))} style={{ ...linkButton(), fontSize: 15, padding: "0 6px" }}>
              ‹
            </button>
            <span data-testid={`${testId}-month`} style={{ flex: 1, textAlign: "center", fontSize: 13, fontWeight: 600, color: c.text }}>
              {dt("due.month", { y, m })}
            </span>
            <button type="button" aria-label={dt("due.nextMonth")} onClick={() => setMonth(addMonths(month, 1))} style={{ ...linkButton(), fontSize: 15, padding: "0 6px" }}>
              ›
            </button>
          </div>
          <div
            ref={grid}
            tabIndex={0}
            role="grid"
            aria-label={dt("due.month", { y, m })}
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                setPanel(null);
                return;
              }
              if (e.key === "Enter") {
                e.preventDefault();
                commit(panel);
                return;
              }
              const next = panelKey(panel.day, e.key);
              if (next === null) return;
              e.preventDefault();
              setPanel({ ...panel, day: next });
              setMonth(firstOfMonth(next));
            }}
            style={{ display: "grid", gridTemplateColumns: "repeat(7, 1fr)", gap: 2, outline: "none" }}
          >
            {Array.from({ length: 7 }, (_, i) => (
              <div key={`h${i}`} style={{ textAlign: "center", fontSize: 11, color: c.textMuted, padding: "2px 0" }}>
                {dt(`due.wd.${i}`)}
              </div>
            ))}
            {calendarDays(month, "month").map((day) => {
              const d = dateOfDay(day);
              const chosen = day === panel.day;
              return (
                <button
                  key={day}
                  type="button"
                  tabIndex={-1}
                  data-day={`${d.y}-${String(d.m).padStart(2, "0")}-${String(d.d).padStart(2, "0")}`}
                  aria-selected={chosen}
                  onClick={() => pickDay(day)}
                  style={{
                    height: 30,
                    border: day === today && !chosen ? `1px solid ${c.accent}` : "1px solid transparent",
                    borderRadius: 7,
                    background: chosen ? c.accent : "transparent",
                    color: chosen ? c.card : d.m === m ? c.text : c.textMuted,
                    fontFamily: UI_FONT_FAMILY,
                    fontSize: 12,
                    cursor: "pointer",
                  }}
                >
                  {d.d}
                </button>
              );
            })}
          </div>
          <div style={{ display: "flex", gap: 10, marginTop: 8, flexWrap: "wrap" }}>
            {(["today", "tomorrow", "nextMonday"] as const).map((k) => (
              <button
                key={k}
                type="button"
                onClick={() => {
                  const [yy, mm, dd] = dueShortcut(k, now()).split("-").map(Number);
                  const day = dayNumber(yy, mm, dd);
                  setPanel({ ...panel, day });
                  setMonth(firstOfMonth(day));
                }}
                style={linkButton()}
              >
                {dt(`due.${k}`)}
              </button>
            ))}
          </div>
          {timesAllowed ? (
            <div style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 10, flexWrap: "wrap" }}>
              <label style={{ display: "inline-flex", alignItems: "center", gap: 4, fontSize: 12, color: c.text }}>
                <input type="checkbox" data-testid={`${testId}-allday`} checked={panel.allDay} onChange={(e) => setPanel({ ...panel, allDay: e.target.checked })} />
                {dt("due.allDay")}
              </label>
              {!panel.allDay ? (
                <>
                  {timeBox("h", dt("due.hour"))}
                  {timeBox("m", dt("due.minute"))}
                  {timeBox("s", dt("due.second"))}
                </>
              ) : null}
            </div>
          ) : null}
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 12 }}>
            <button type="button" data-testid={`${testId}-clear`} onClick={() => {
                setPanel(null);
                if (value) onPick("");
              }} style={smallButton()}>
              {dt("due.clear")}
            </button>
            <button type="button" data-testid={`${testId}-confirm`} disabled={panelValue(panel, timesAllowed) === null} onClick={() => commit(panel)} style={smallButton(true)}>
              {dt("due.confirm")}
            </button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
