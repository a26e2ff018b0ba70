// A menu opened at a point (a right click, a long press or a row's button),
// turned back into the window near its edges; arrow keys move through it,
// Escape and a press outside close it.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { anchorRowMenu, rowMenuHeight, rowMenuMetrics } from "#/features/chat/flags/rowMenu";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useEscapeLayer } from "./escapeLayers";

// What every menu at a point shares: Escape, a press outside and its first
// enabled entry focused; answers the window's size, kept current, to place it.
export function useMenuDismiss(ref: RefObject<HTMLElement | null>, onClose: () => void): { width: number; height: number } {
  const [viewport, setViewport] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEscapeLayer(onClose);
  useLayoutEffect(() => ref.current?.querySelector<HTMLButtonElement>("button:not([disabled])")?.focus(), [ref]);
  useEffect(() => {
    const away = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) onClose();
    };
    const resize = () => setViewport({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("pointerdown", away, true);
    window.addEventListener("resize", resize);
    return () => {
      window.removeEventListener("pointerdown", away, true);
      window.removeEventListener("resize", resize);
    };
  }, [ref, onClose]);
  return viewport;
}

export interface PointMenuItem<Id extends string = string> {
  id: Id;
  label: string;
  danger?: boolean;
}

export interface PointMenuProps<Id extends string> {
  items: readonly PointMenuItem<Id>[];
  x: number;
  y: number;
  testId: string;
  label?: string;
  onPick(id: Id): void;
  onClose(): void;
}

export function PointMenu<Id extends string>({ items, x, y, testId, label, onPick, onClose }: PointMenuProps<Id>) {
  const c = theme.colors;
  const m = rowMenuMetrics(false, 1, 1);
  const ref = useRef<HTMLDivElement>(null);
  const viewport = useMenuDismiss(ref, onClose);
  const { left, top } = anchorRowMenu({ x, y, menuWidth: m.width, menuHeight: rowMenuHeight(m, items.length), viewportWidth: viewport.width, viewportHeight: viewport.height });
  return (
    <div
      ref={ref}
      role="menu"
      aria-label={label}
      data-testid={testId}
      data-flipped-x={left < x ? "1" : "0"}
      data-flipped-y={top < y ? "1" : "0"}
      style={{
        position: "fixed",
        left,
        top,
        zIndex: 50,
        width: m.width,
        boxSizing: "border-box",
        padding: `${m.paddingY}px 0`,
        borderRadius: 10,
        border: `1px solid ${c.border}`,
        background: c.card,
        boxShadow: "0 10px 30px rgba(0, 0, 0, 0.18)",
        fontFamily: UI_FONT_FAMILY,
      }}
    >
      {items.map((item) => (
        <button
          key={item.id}
          type="button"
          role="menuitem"
          data-item={item.id}
          onClick={() => onPick(item.id)}
          onKeyDown={(e) => {
            if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
            e.preventDefault();
            const all = [...(ref.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])];
            const i = all.indexOf(e.currentTarget);
            all[(i + (e.key === "ArrowDown" ? 1 : all.length - 1)) % all.length]?.focus();
          }}
          className="ravo-point-menu-item"
          style={{
            display: "block",
            width: "100%",
            height: m.itemHeight,
            padding: `0 ${m.paddingX}px`,
            border: "none",
            background: "transparent",
            textAlign: "left",
            fontFamily: "inherit",
            fontSize: m.fontSize,
            color: item.danger ? c.failed : c.text,
            cursor: "pointer",
            whiteSpace: "nowrap",
          }}
        >
          {item.label}
        </button>
      ))}
      <style>{`.ravo-point-menu-item:hover,.ravo-point-menu-item:focus-visible{background:color-mix(in srgb, ${c.text} 7%, transparent)!important;outline:none}`}</style>
    </div>
  );
}
