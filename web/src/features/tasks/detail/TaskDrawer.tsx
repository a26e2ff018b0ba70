// The detail as a drawer beside the board: its width remembered, dragged by
// its left edge (stored once when the drag ends), two field columns when
// wide enough.
import { useLayoutEffect, useRef, useState } from "react";
import { readStored, writeStored } from "#/platform/storage";
import { theme } from "#/platform/appearance/theme";
import { DRAWER_MIN, DRAWER_TWO_COLUMNS, DRAWER_WIDTH_KEY, drawerWidth, readDrawerWidth } from "./rules";
import { TaskDetail, type TaskDetailProps } from "./TaskDetail";
import { dt } from "./texts";

export function TaskDrawer({ boardWidth, ...props }: Omit<TaskDetailProps, "twoColumns"> & { boardWidth: number }) {
  const c = theme.colors;
  const [stored, setStored] = useState(() => readDrawerWidth(readStored(DRAWER_WIDTH_KEY)));
  const [live, setLive] = useState<number | null>(null);
  const width = drawerWidth(live ?? stored, boardWidth || window.innerWidth);
  const drag = useRef<{ x: number; from: number } | null>(null);
  const panel = useRef<HTMLDivElement>(null);
  const [wide, setWide] = useState(width >= DRAWER_TWO_COLUMNS);
  useLayoutEffect(() => {
    const el = panel.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const seen = new ResizeObserver(([entry]) => setWide(entry.contentRect.width >= DRAWER_TWO_COLUMNS));
    seen.observe(el);
    return () => seen.disconnect();
  }, []);
  return (
    <aside
      ref={panel}
      data-testid="task-drawer"
      aria-label={props.taskId}
      style={{ position: "relative", flex: `0 0 ${width}px`, width, minWidth: DRAWER_MIN, display: "flex", flexDirection: "column", minHeight: 0, borderLeft: `1px solid ${c.border}`, background: c.card, boxShadow: "-6px 0 18px rgba(0,0,0,0.06)" }}
    >
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label={dt("taskDrawer.resize")}
        data-testid="task-drawer-resize"
        onPointerDown={(e) => {
          e.currentTarget.setPointerCapture(e.pointerId);
          drag.current = { x: e.clientX, from: width };
        }}
        onPointerMove={(e) => {
          if (drag.current) setLive(drag.current.from + (drag.current.x - e.clientX));
        }}
        onPointerUp={(e) => {
          if (!drag.current) return;
          const next = drawerWidth(drag.current.from + (drag.current.x - e.clientX), boardWidth || window.innerWidth);
          drag.current = null;
          setLive(null);
          setStored(next);
          writeStored(DRAWER_WIDTH_KEY, String(next));
        }}
        style={{ position: "absolute", left: -3, top: 0, bottom: 0, width: 6, cursor: "col-resize", zIndex: 2 }}
      />
      <TaskDetail {...props} twoColumns={wide} />
    </aside>
  );
}
