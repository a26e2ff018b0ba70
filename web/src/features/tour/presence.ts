// Whether a tour target is on screen: shown to assistive technology, not
// hidden, of some size and wholly inside the window.
import type { Rect } from "./tourPlan";

function visible(el: Element): boolean {
  const check = (el as Element & { checkVisibility?: (o: object) => boolean }).checkVisibility;
  if (typeof check === "function") return check.call(el, { visibilityProperty: true, opacityProperty: true });
  for (let e: Element | null = el; e; e = e.parentElement) {
    const style = getComputedStyle(e);
    if (style.display === "none") return false;
  }
  return getComputedStyle(el).visibility !== "hidden";
}

export function presentElement(selector: string): Element | null {
  let all: NodeListOf<Element>;
  try {
    all = document.querySelectorAll(selector);
  } catch {
    return null;
  }
  for (const el of all) {
    if (el.closest('[aria-hidden="true"], [inert]')) continue;
    if (!visible(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) continue;
    if (r.left < 0 || r.top < 0 || r.right > window.innerWidth || r.bottom > window.innerHeight) continue;
    return el;
  }
  return null;
}

export const isTargetPresent = (selector: string): boolean => presentElement(selector) !== null;

export function targetRect(selector: string): Rect | null {
  const el = presentElement(selector);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, width: r.width, height: r.height };
}
