// The task screen's view choice: board, list, Gantt, calendar, dashboard.
// Left and right arrows move between them, as in any tab list.
import type { KeyboardEvent } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { TaskSection } from "../store/boardStore";
import { taskText } from "../texts";
import { vt } from "./texts";

export const VIEW_SECTIONS = ["board", "list", "gantt", "calendar", "dashboard"] as const satisfies readonly TaskSection[];
export type ViewSection = (typeof VIEW_SECTIONS)[number];
const LABEL: Record<ViewSection, string> = { board: "看板", list: "列表", gantt: "甘特图", calendar: "日历", dashboard: "仪表盘" };

export const isViewSection = (s: TaskSection): s is ViewSection => (VIEW_SECTIONS as readonly string[]).includes(s);

// Phones add the dispatch log after the views.
type Choice = ViewSection | "dispatch";
const PHONE_SECTIONS: readonly Choice[] = [...VIEW_SECTIONS, "dispatch"];
const CHOICE_LABEL: Record<Choice, string> = { ...LABEL, dispatch: "派发记录" };

// `null` while another section (the activity feed) is shown.
export function ViewSwitcher({ value, onChange, phone = false }: { value: Choice | null; onChange(v: Choice): void; phone?: boolean }) {
  const c = theme.colors;
  const sections = phone ? PHONE_SECTIONS : VIEW_SECTIONS;
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key !== "ArrowLeft" && e.key !== "ArrowRight") return;
    e.preventDefault();
    const i = Math.max(0, value ? sections.indexOf(value) : 0);
    const next = sections[(i + (e.key === "ArrowLeft" ? sections.length - 1 : 1)) % sections.length];
    onChange(next);
    (e.currentTarget.querySelector(`[data-view="${next}"]`) as HTMLElement | null)?.focus();
  };
  return (
    <div role="tablist" aria-label={vt("tviews.switch")} data-testid="task-view-switcher" onKeyDown={onKey} style={{ display: "inline-flex", padding: 2, borderRadius: 8, background: c.bg, border: `1px solid ${c.border}` }}>
      {sections.map((v) => (
        <button
          type="button"
          role="tab"
          key={v}
          data-view={v}
          data-testid={`task-view-${v}`}
          aria-selected={v === value}
          tabIndex={v === (value ?? sections[0]) ? 0 : -1}
          onClick={() => onChange(v)}
          style={{ padding: "4px 12px", borderRadius: 6, border: "none", background: v === value ? c.card : "transparent", boxShadow: v === value ? "0 1px 2px rgba(0,0,0,0.08)" : "none", color: v === value ? c.text : c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 12, fontWeight: v === value ? 600 : 400, cursor: "pointer" }}
        >
          {taskText(CHOICE_LABEL[v])}
        </button>
      ))}
    </div>
  );
}
