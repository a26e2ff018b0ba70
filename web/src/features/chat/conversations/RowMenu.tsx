// The conversation row's menu, placed beside the pointer or its button and
// turned back into the window near its edges.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useEscapeLayer } from "#/ui/escapeLayers";
import { anchorRowMenu, rowMenuHeight, rowMenuMetrics, type RowMenuItem, type RowMenuItemId } from "../flags/rowMenu";

export interface RowMenuProps {
  items: RowMenuItem[];
  x: number;
  y: number;
  onPick(id: RowMenuItemId): void;
  onClose(): void;
}

export function RowMenu({ items, x, y, onPick, onClose }: RowMenuProps) {
  const c = theme.colors;
  const m = rowMenuMetrics(false, 1, 1);
  const ref = useRef<HTMLDivElement>(null);
  const [viewport, setViewport] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  const { left, top } = anchorRowMenu({ x, y, menuWidth: m.width, menuHeight: rowMenuHeight(m, items.length), viewportWidth: viewport.width, viewportHeight: viewport.height });
  useEscapeLayer(onClose);
  useLayoutEffect(() => ref.current?.querySelector<HTMLButtonElement>("button")?.focus(), []);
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
  }, [onClose]);
  return (
    <div
      ref={ref}
      role="menu"
      data-testid="conversation-row-menu"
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
          className="ravo-row-menu-item"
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
            color: item.id === "hide" ? c.failed : c.text,
            cursor: "pointer",
            whiteSpace: "nowrap",
          }}
        >
          {item.label}
        </button>
      ))}
      <style>{`.ravo-row-menu-item:hover,.ravo-row-menu-item:focus-visible{background:color-mix(in srgb, ${c.text} 7%, transparent)!important;outline:none}`}</style>
    </div>
  );
}
