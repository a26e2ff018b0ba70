// The board's search field: the query reaches the store 120 ms after the
// last keystroke; "/" outside an input focuses it, Escape clears it.
import { useEffect, useRef, useState } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { SEARCH_DEBOUNCE_MS } from "../store/search";
import { taskText } from "../texts";

const inInput = (el: Element | null) => !!el && (el.tagName === "INPUT" || el.tagName === "TEXTAREA" || (el as HTMLElement).isContentEditable);

export function SearchField({ value, onChange }: { value: string; onChange(q: string): void }) {
  const c = theme.colors;
  const [text, setText] = useState(value);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (text === value) return;
    const timer = setTimeout(() => onChange(text), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(timer);
  }, [text, value, onChange]);
  useEffect(() => {
    const key = (e: KeyboardEvent) => {
      if (e.key === "/" && !inInput(document.activeElement)) {
        e.preventDefault();
        field.current?.focus();
      }
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, []);
  return (
    <input
      ref={field}
      type="search"
      data-testid="task-search"
      value={text}
      aria-label={taskText("搜索任务")}
      placeholder={taskText("搜索任务")}
      title={taskText("按 / 或 Ctrl/⌘+K 搜索,Esc 清空")}
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Escape" && text) {
          e.stopPropagation();
          setText("");
          onChange("");
        }
      }}
      style={{ width: 220, boxSizing: "border-box", padding: "6px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, outline: "none" }}
    />
  );
}
