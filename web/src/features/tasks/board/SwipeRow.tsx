// A card on a paged phone board: a leftward touch swipe uncovers its
// actions (move to in progress or done, more), and the card rests open past
// half of them. Pointer input passes through untouched.
import { useRef, useState, type PointerEvent, type ReactNode } from "react";
import type { Task } from "#/hub/requirements/rows";
import type { Column } from "#/hub/requirements/values/column";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { COLUMN_TEXT, taskText } from "../texts";
import { swallowNextClick } from "./drag";
import { judgeSwipe, settlesOpen, SWIPE_ACTION_W, swipeActions, swipeOffset } from "./swipe";

export function SwipeRow({ task, children, onMove, onMore }: { task: Task; children: ReactNode; onMove(column: Column): void; onMore(x: number, y: number): void }) {
  const c = theme.colors;
  const actions = swipeActions(task);
  const width = actions.length * SWIPE_ACTION_W;
  const [open, setOpen] = useState(false);
  const [offset, setOffset] = useState<number | null>(null);
  const start = useRef<{ id: number; x: number; y: number; swiping: boolean; rejected: boolean } | null>(null);
  const shown = offset ?? (open ? -width : 0);

  if (!actions.length) return <>{children}</>;
  const down = (e: PointerEvent<HTMLDivElement>) => {
    if (e.pointerType !== "touch") return;
    start.current = { id: e.pointerId, x: e.clientX, y: e.clientY, swiping: false, rejected: false };
  };
  const move = (e: PointerEvent<HTMLDivElement>) => {
    const s = start.current;
    if (!s || s.id !== e.pointerId || s.rejected) return;
    const dx = e.clientX - s.x;
    if (!s.swiping) {
      const verdict = judgeSwipe(dx, e.clientY - s.y, open);
      if (verdict === "reject") s.rejected = true;
      if (verdict !== "swipe") return;
      s.swiping = true;
      e.currentTarget.setPointerCapture?.(e.pointerId);
    }
    setOffset(swipeOffset(open, dx, width));
  };
  const up = (e: PointerEvent<HTMLDivElement>) => {
    const s = start.current;
    start.current = null;
    if (!s || s.id !== e.pointerId || !s.swiping) return;
    swallowNextClick();
    setOpen(settlesOpen(offset ?? 0, width));
    setOffset(null);
  };
  const pick = (action: (typeof actions)[number], x: number, y: number) => {
    setOpen(false);
    if (action === "more") onMore(x, y);
    else onMove(action);
  };
  return (
    <div data-testid="task-swipe-row" data-open={open ? "true" : "false"} style={{ position: "relative", overflow: "hidden", borderRadius: 10 }}>
      <div aria-hidden={!open} style={{ position: "absolute", top: 0, right: 0, bottom: 0, display: "flex" }}>
        {actions.map((action) => (
          <button
            key={action}
            type="button"
            tabIndex={open ? 0 : -1}
            data-testid={`task-swipe-${action}`}
            onClick={(e) => pick(action, e.clientX, e.clientY)}
            style={{
              width: SWIPE_ACTION_W,
              border: "none",
              // The card colour reads on the action colours in both schemes
              // (light ones in dark mode, deep ones in light mode).
              color: c.card,
              fontFamily: UI_FONT_FAMILY,
              fontSize: 12,
              fontWeight: 600,
              background: action === "more" ? c.textSecondary : action === "done" ? c.running : c.accent,
              cursor: "pointer",
            }}
          >
            {action === "more" ? taskText("更多") : taskText(COLUMN_TEXT[action])}
          </button>
        ))}
      </div>
      <div
        onPointerDown={down}
        onPointerMove={move}
        onPointerUp={up}
        onPointerCancel={up}
        style={{ position: "relative", transform: `translateX(${shown}px)`, transition: offset === null ? "transform 160ms ease-out" : "none", touchAction: "pan-y" }}
      >
        {children}
      </div>
    </div>
  );
}
