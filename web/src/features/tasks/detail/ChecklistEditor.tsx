// The checklist: toggle through the single-item request; add, delete and
// reorder (drag by the handle, or Alt with Up/Down) send the whole list.
import { useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { CHECKLIST_MAX_ITEMS, newChecklistId, type ChecklistItem } from "#/hub/requirements/values/checklist";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { addChecklistItem, dropSlot, moveChecklistItem, nudgeChecklistItem, removeChecklistItem } from "./checklistEdit";
import { sectionLabel, textInput } from "./detailStyles";
import { dt } from "./texts";

export interface ChecklistEditorProps {
  items: readonly ChecklistItem[];
  // Items may be added, deleted and moved.
  editable: boolean;
  // Items may be ticked (also for a participant who may change only this).
  checkable: boolean;
  onToggle(item: ChecklistItem, done: boolean): void;
  onList(list: ChecklistItem[]): Promise<boolean>;
}

interface Drag {
  id: string;
  from: number;
  pointerId: number;
  startY: number;
  slot: number;
}

export function ChecklistEditor({ items, editable, checkable, onToggle, onList }: ChecklistEditorProps) {
  const c = theme.colors;
  const [text, setText] = useState("");
  const [full, setFull] = useState(false);
  const [drag, setDrag] = useState<Drag | null>(null);
  const rows = useRef(new Map<string, HTMLDivElement>());
  const focusAfter = useRef<string | null>(null);

  const middles = () =>
    items.map((i) => {
      const r = rows.current.get(i.id)?.getBoundingClientRect();
      return r ? r.top + r.height / 2 : 0;
    });
  const add = async () => {
    const r = addChecklistItem(items, text, () => newChecklistId());
    if (!r.ok) return setFull(r.full);
    setFull(false);
    if (await onList(r.list)) setText("");
  };
  const down = (e: ReactPointerEvent<HTMLSpanElement>, item: ChecklistItem, index: number) => {
    if (!editable || e.button !== 0) return;
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    setDrag({ id: item.id, from: index, pointerId: e.pointerId, startY: e.clientY, slot: index });
  };
  const moveDrag = (e: ReactPointerEvent<HTMLSpanElement>) => {
    if (!drag || e.pointerId !== drag.pointerId) return;
    const slot = dropSlot(middles(), e.clientY, drag.from);
    if (slot !== drag.slot) setDrag({ ...drag, slot });
  };
  const up = (e: ReactPointerEvent<HTMLSpanElement>) => {
    if (!drag || e.pointerId !== drag.pointerId) return;
    const { from, slot } = drag;
    setDrag(null);
    if (slot !== from) void onList(moveChecklistItem(items, from, slot));
  };

  // While dragging, the list shows the order it would drop into.
  const shown = drag && drag.slot !== drag.from ? moveChecklistItem(items, drag.from, drag.slot) : items;

  return (
    <section data-testid="task-detail-checklist">
      <div style={{ ...sectionLabel(), display: "flex", gap: 8 }}>
        <span>{dt("detail.checklist")}</span>
        {items.length ? <span style={{ color: c.textMuted }}>{items.filter((i) => i.done).length}/{items.length}</span> : null}
        {editable && items.length > 1 ? <span style={{ marginLeft: "auto", fontSize: 11, color: c.textMuted }}>{dt("check.reorderHint")}</span> : null}
      </div>
      {shown.map((item) => (
        <div
          key={item.id}
          ref={(el) => {
            if (el) rows.current.set(item.id, el);
            else rows.current.delete(item.id);
            if (el && focusAfter.current === item.id) {
              focusAfter.current = null;
              el.querySelector("input")?.focus();
            }
          }}
          data-testid="task-checklist-item"
          data-item-id={item.id}
          style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 13, padding: "3px 4px", margin: "0 -4px", borderRadius: 6, background: drag?.id === item.id ? `${c.accent}14` : "transparent" }}
        >
          {editable ? (
            <span
              data-testid="task-checklist-handle"
              aria-label={dt("check.drag")}
              title={dt("check.drag")}
              onPointerDown={(e) => down(e, item, items.indexOf(item))}
              onPointerMove={moveDrag}
              onPointerUp={up}
              onPointerCancel={() => setDrag(null)}
              style={{ cursor: "grab", color: c.textMuted, fontSize: 12, userSelect: "none", touchAction: "none", padding: "0 2px" }}
            >
              ⋮⋮
            </span>
          ) : null}
          <input
            type="checkbox"
            checked={item.done}
            disabled={!checkable}
            aria-label={item.text}
            onChange={(e) => onToggle(item, e.currentTarget.checked)}
            onKeyDown={(e) => {
              if (!editable || !e.altKey || (e.key !== "ArrowUp" && e.key !== "ArrowDown")) return;
              e.preventDefault();
              const next = nudgeChecklistItem(items, item.id, e.key === "ArrowUp" ? -1 : 1);
              if (!next) return;
              // The moved item keeps the focus after the list comes back.
              focusAfter.current = item.id;
              void onList(next);
            }}
          />
          <span style={{ flex: 1, minWidth: 0, textDecoration: item.done ? "line-through" : undefined, color: item.done ? c.textMuted : c.text }}>{item.text}</span>
          {editable ? (
            <button
              type="button"
              aria-label={dt("check.delete", { text: item.text })}
              onClick={() => void onList(removeChecklistItem(items, item.id))}
              style={{ border: "none", background: "transparent", color: c.textMuted, cursor: "pointer", fontFamily: UI_FONT_FAMILY, fontSize: 14, padding: "0 2px" }}
            >
              ×
            </button>
          ) : null}
        </div>
      ))}
      {editable ? (
        <div style={{ display: "flex", marginTop: 4 }}>
          <input
            data-testid="task-checklist-add"
            value={text}
            placeholder={dt("check.add")}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                void add();
              }
            }}
            style={textInput(full)}
          />
        </div>
      ) : null}
      {full ? (
        <div role="alert" style={{ fontSize: 11, color: c.failed, marginTop: 4 }}>
          {dt("check.limit", { v0: CHECKLIST_MAX_ITEMS })}
        </div>
      ) : null}
    </section>
  );
}
