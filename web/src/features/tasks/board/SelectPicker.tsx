// A select field whose menu opens in a portal anchored to it, with a search,
// arrow keys, Enter to pick and Escape to close. The menu follows the field
// on resize and on scrolling of any ancestor.
import { useEffect, useLayoutEffect, useState } from "react";
import { createPortal } from "react-dom";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useEscapeLayer } from "#/ui/escapeLayers";
import { taskText } from "../texts";
import { filterOptions, pickerPlacement, stepHighlight, type Placement, type PickerOption } from "./pickerPlacement";

export interface SelectPickerProps {
  value: string;
  options: readonly PickerOption[];
  onPick(value: string): void;
  testId: string;
  label: string;
  noneValue?: string;
  // Shown when no option has the value.
  placeholder?: string;
  compact?: boolean;
}

const touchScreen = () => typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches;

function Menu({ field, options, value, noneValue, testId, onPick, onClose }: { field: HTMLElement; options: readonly PickerOption[]; value: string; noneValue?: string; testId: string; onPick(v: string): void; onClose(): void }) {
  const c = theme.colors;
  const [query, setQuery] = useState("");
  const shown = filterOptions(options, query, noneValue);
  const [highlight, setHighlight] = useState(() => Math.max(0, options.findIndex((o) => o.value === value)));
  const [place, setPlace] = useState<Placement | null>(null);
  useEscapeLayer(onClose);
  const rows = shown.length;
  useLayoutEffect(() => {
    const touch = touchScreen();
    const update = () => {
      const r = field.getBoundingClientRect();
      const vv = window.visualViewport;
      setPlace(pickerPlacement({ left: r.left, top: r.top, width: r.width, height: r.height }, { width: vv?.width ?? window.innerWidth, height: vv?.height ?? window.innerHeight }, rows, touch));
    };
    update();
    window.addEventListener("resize", update);
    window.addEventListener("scroll", update, true);
    return () => {
      window.removeEventListener("resize", update);
      window.removeEventListener("scroll", update, true);
    };
  }, [field, rows]);
  useEffect(() => {
    const away = (e: PointerEvent) => {
      const menu = document.querySelector(`[data-testid="${testId}-menu"]`);
      if (!menu?.contains(e.target as Node) && !field.contains(e.target as Node)) onClose();
    };
    window.addEventListener("pointerdown", away, true);
    return () => window.removeEventListener("pointerdown", away, true);
  }, [field, onClose, testId]);
  if (!place) return null;
  const at = Math.min(highlight, shown.length - 1);
  return createPortal(
    <div
      data-testid={`${testId}-menu`}
      role="listbox"
      data-below={place.below ? "true" : "false"}
      style={{ position: "fixed", left: place.left, top: place.top, width: place.width, maxHeight: place.height, boxSizing: "border-box", display: "flex", flexDirection: "column", padding: 6, borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, boxShadow: "0 10px 30px rgba(0,0,0,0.18)", zIndex: 1100, fontFamily: UI_FONT_FAMILY }}
    >
      <input
        autoFocus
        aria-label={taskText("搜索")}
        placeholder={taskText("搜索")}
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setHighlight(0);
        }}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown" || e.key === "ArrowUp") {
            e.preventDefault();
            setHighlight(stepHighlight(shown, at, e.key === "ArrowDown" ? 1 : -1));
          } else if (e.key === "Enter") {
            e.preventDefault();
            const o = shown[at];
            if (o && !o.disabled) onPick(o.value);
          }
        }}
        style={{ flex: "none", height: 30, marginBottom: 4, padding: "0 8px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, outline: "none" }}
      />
      <div style={{ overflowY: "auto", minHeight: 0 }}>
        {shown.map((o, i) => (
          <div
            key={o.value}
            role="option"
            aria-selected={o.value === value}
            aria-disabled={o.disabled || undefined}
            data-value={o.value}
            onPointerEnter={() => setHighlight(i)}
            onClick={() => !o.disabled && onPick(o.value)}
            style={{ display: "flex", alignItems: "center", gap: 8, height: 34, padding: "0 8px", borderRadius: 6, fontSize: 13, cursor: o.disabled ? "default" : "pointer", opacity: o.disabled ? 0.45 : 1, background: i === at ? `${c.accent}14` : "transparent", fontWeight: o.value === value ? 600 : 400 }}
          >
            <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{o.label}</span>
            {o.subtitle ? <span style={{ fontSize: 11, color: c.textMuted }}>{o.subtitle}</span> : null}
          </div>
        ))}
      </div>
    </div>,
    document.body,
  );
}

export function SelectPicker({ value, options, onPick, testId, label, noneValue, placeholder, compact }: SelectPickerProps) {
  const c = theme.colors;
  const [field, setField] = useState<HTMLButtonElement | null>(null);
  const [open, setOpen] = useState(false);
  const current = options.find((o) => o.value === value);
  return (
    <>
      <button
        ref={setField}
        type="button"
        data-testid={testId}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={label}
        onClick={() => setOpen((o) => !o)}
        style={{ width: compact ? "auto" : "100%", gap: 6, boxSizing: "border-box", display: "flex", alignItems: "center", justifyContent: "space-between", padding: compact ? "4px 10px" : "8px 10px", borderRadius: 8, border: `1px solid ${open ? c.accent : c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer", textAlign: "left" }}
      >
        <span>{current?.label ?? placeholder ?? ""}</span>
        <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
          <path d="M6 9l6 6 6-6" />
        </svg>
      </button>
      {open && field ? (
        <Menu
          field={field}
          options={options}
          value={value}
          noneValue={noneValue}
          testId={testId}
          onPick={(v) => {
            setOpen(false);
            onPick(v);
          }}
          onClose={() => setOpen(false)}
        />
      ) : null}
    </>
  );
}
