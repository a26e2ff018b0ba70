import type { Palette, ThemeMode } from "./palettes";

export const STYLE_ELEMENT_ID = "ravo-scrollbar-theme";
export const SCROLLING_CLASS = "ravo-scrolling";
export const THUMB_VAR = "--ravo-sb-thumb";
const MARKER_MS = 1000;

export interface ScrollbarColors {
  mode: ThemeMode;
  colors: Pick<Palette, "text" | "textSecondary" | "textMuted">;
}

export function scrollbarCss({ mode, colors }: ScrollbarColors, inShell: boolean, prefixedEngine: boolean): string {
  const scheme = mode === "light" ? "light" : "dark";
  const common = `:root { color-scheme: ${scheme}; }
* { ${THUMB_VAR}: transparent; transition: ${THUMB_VAR} 200ms ease-out; }
*:hover, .${SCROLLING_CLASS} { ${THUMB_VAR}: ${colors.textMuted}; transition: ${THUMB_VAR} 80ms; }`;
  const bars = prefixedEngine
    ? `::-webkit-scrollbar { width: 6px; height: 6px; }
::-webkit-scrollbar-track, ::-webkit-scrollbar-corner { background: transparent; }
::-webkit-scrollbar-thumb { background-color: var(${THUMB_VAR}); border: 1px solid transparent; background-clip: padding-box; border-radius: 999px; }
::-webkit-scrollbar-thumb:hover { background-color: ${colors.textSecondary}; }
::-webkit-scrollbar-thumb:active { background-color: ${colors.text}; }`
    : `* { scrollbar-width: thin; scrollbar-color: transparent transparent; }
*:hover, .${SCROLLING_CLASS} { scrollbar-color: ${colors.textMuted} transparent; }`;
  const motion = `@media (prefers-reduced-motion: reduce) { *, *:hover, .${SCROLLING_CLASS} { transition: none; } }`;
  // Only a registered property transitions; it is declared outside any media
  // block so it exists wherever the rules apply.
  const property = `@property ${THUMB_VAR} { syntax: '<color>'; inherits: true; initial-value: transparent; }`;
  const body = `${common}\n${bars}\n${motion}`;
  return inShell ? `${property}\n${body}` : `${property}\n@media (any-pointer: fine), (any-hover: hover) {\n${body}\n}`;
}

export function supportsPrefixedScrollbars(): boolean {
  try {
    return typeof CSS !== "undefined" && CSS.supports("selector(::-webkit-scrollbar)");
  } catch {
    return false;
  }
}

export function writeScrollbarStyle(doc: Document, css: string): HTMLStyleElement {
  let el = doc.getElementById(STYLE_ELEMENT_ID) as HTMLStyleElement | null;
  if (!el) {
    el = doc.createElement("style");
    el.id = STYLE_ELEMENT_ID;
    doc.head.appendChild(el);
  }
  if (el.textContent !== css) el.textContent = css;
  return el;
}

// Marks the element that scrolled; the marker goes 1 s after its last scroll.
export class ScrollMarker {
  private readonly timers = new WeakMap<Element, ReturnType<typeof setTimeout>>();
  constructor(private readonly doc: Document) {}

  readonly onScroll = (e: Event): void => {
    const target = e.target;
    const el = target === this.doc || (target as Node | null)?.nodeType === 9 ? this.doc.documentElement : (target as Element | null);
    if (!el || !el.classList) return;
    el.classList.add(SCROLLING_CLASS);
    const old = this.timers.get(el);
    if (old) clearTimeout(old);
    this.timers.set(
      el,
      setTimeout(() => {
        el.classList.remove(SCROLLING_CLASS);
        this.timers.delete(el);
      }, MARKER_MS),
    );
  };
}

export function installWebScrollbarThemeOn(
  doc: Document,
  current: () => ScrollbarColors,
  onThemeChange: (l: () => void) => () => void,
  inShell: boolean,
): () => void {
  const prefixed = supportsPrefixedScrollbars();
  const write = () => writeScrollbarStyle(doc, scrollbarCss(current(), inShell, prefixed));
  write();
  const off = onThemeChange(write);
  const marker = new ScrollMarker(doc);
  doc.addEventListener("scroll", marker.onScroll, { capture: true, passive: true });
  return () => {
    off();
    doc.removeEventListener("scroll", marker.onScroll, { capture: true });
  };
}
