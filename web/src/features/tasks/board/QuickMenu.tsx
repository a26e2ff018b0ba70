// A card's quick menu: right click, or a long press on touch screens. The
// entries move the task, set its priority or archive it; locked ones say
// so instead of disappearing.
import { useRef } from "react";
import type { Task } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";
import type { Priority } from "#/hub/requirements/values/priority";
import { t } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useMenuDismiss } from "#/ui/PointMenu";
import { anchorRowMenu } from "#/features/chat/flags/rowMenu";
import { COLUMN_TEXT, taskText } from "../texts";
import "#/i18n/tables/taskDetail";
import { quickMenuModel } from "./quickMenu";

export interface QuickMenuProps {
  task: Task;
  capabilities: readonly string[];
  x: number;
  y: number;
  onMove(column: Column): void;
  onPriority(priority: Priority): void;
  onArchive(): void;
  // Owner and participants through the people picker, when the Hub keeps them.
  onPeople?(field: "owner" | "participants"): void;
  onClose(): void;
}

const WIDTH = 220;
const ROW = 32;

function Heading({ text }: { text: string }) {
  return <div style={{ padding: "6px 12px 2px", fontSize: 11, color: theme.colors.textMuted }}>{text}</div>;
}

export function QuickMenu({ task, capabilities, x, y, onMove, onPriority, onArchive, onPeople, onClose }: QuickMenuProps) {
  const c = theme.colors;
  const model = quickMenuModel(task, capabilities);
  const ref = useRef<HTMLDivElement>(null);
  const people = !!onPeople && task.owner !== undefined && !task.readOnly;
  const rows = model.columns.length + model.priorities.length + (model.archive ? 1 : 0) + (people ? 2 : 0);
  const height = rows * ROW + (people ? 4 : 3) * 22 + 12;
  const viewport = useMenuDismiss(ref, onClose);
  const { left, top } = anchorRowMenu({ x, y, menuWidth: WIDTH, menuHeight: height, viewportWidth: viewport.width, viewportHeight: viewport.height });

  const item = (key: string, label: string, opts: { checked?: boolean; locked?: boolean; danger?: boolean; onPick(): void }) => (
    <button
      key={key}
      type="button"
      role={opts.checked === undefined ? "menuitem" : "menuitemradio"}
      aria-checked={opts.checked}
      disabled={opts.locked}
      data-item={key}
      onClick={() => {
        opts.onPick();
        onClose();
      }}
      onKeyDown={(e) => {
        if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
        e.preventDefault();
        const all = [...(ref.current?.querySelectorAll<HTMLButtonElement>("button:not([disabled])") ?? [])];
        const i = all.indexOf(e.currentTarget);
        all[(i + (e.key === "ArrowDown" ? 1 : all.length - 1)) % all.length]?.focus();
      }}
      className="ravo-task-quick-item"
      style={{
        display: "flex",
        alignItems: "center",
        gap: 8,
        width: "100%",
        height: ROW,
        padding: "0 12px",
        border: "none",
        background: "transparent",
        textAlign: "left",
        fontFamily: "inherit",
        fontSize: 13,
        color: opts.locked ? c.textMuted : opts.danger ? c.failed : c.text,
        cursor: opts.locked ? "default" : "pointer",
      }}
    >
      <span style={{ width: 12, color: c.accent }}>{opts.checked ? "✓" : ""}</span>
      {label}
    </button>
  );

  return (
    <div
      ref={ref}
      role="menu"
      aria-label={task.name}
      data-testid="task-quick-menu"
      style={{
        position: "fixed",
        left,
        top,
        zIndex: 60,
        width: WIDTH,
        boxSizing: "border-box",
        padding: "6px 0",
        borderRadius: 10,
        border: `1px solid ${c.border}`,
        background: c.card,
        boxShadow: "0 10px 30px rgba(0, 0, 0, 0.18)",
        fontFamily: UI_FONT_FAMILY,
      }}
    >
      <Heading text={taskText("状态")} />
      {model.columns.map((column) =>
        item(`column-${column}`, taskText(COLUMN_TEXT[column]), {
          checked: task.column === column,
          locked: model.statusLocked,
          onPick: () => onMove(column),
        }),
      )}
      <Heading text={taskText("优先级")} />
      {model.priorities.map((priority) =>
        item(`priority-${priority}`, t(`priority.label.${priority}`), {
          checked: task.priority === priority,
          locked: model.priorityLocked,
          onPick: () => onPriority(priority),
        }),
      )}
      {people ? (
        <>
          <Heading text={t("quick.people")} />
          {item("owner", t("quick.owner"), { onPick: () => onPeople!("owner") })}
          {item("participants", t("quick.participants"), { onPick: () => onPeople!("participants") })}
        </>
      ) : null}
      {model.archive ? (
        <>
          <div style={{ height: 1, margin: "6px 0", background: c.border }} />
          {item("archive", taskText("归档"), { danger: true, onPick: onArchive })}
        </>
      ) : null}
      <style>{`.ravo-task-quick-item:not([disabled]):hover,.ravo-task-quick-item:not([disabled]):focus-visible{background:color-mix(in srgb, ${c.text} 7%, transparent)!important;outline:none}`}</style>
    </div>
  );
}
