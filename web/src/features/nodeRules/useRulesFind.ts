// Find in the rules editor's rendered text: the matches of the preview as
// DOM ranges, painted through the browser's highlight registry (all in one
// highlight, the current one in a second of higher priority). Without the
// registry, read mode wraps the matches in mark elements instead; other
// modes then count and scroll to the matches without painting them.
import { useLayoutEffect, useRef, useState, type RefObject } from "react";
import { findMatches, type FindResult } from "./editorRules";
import { CURRENT_CLASS, MARK_CLASS, textNodesOf, unwrapMarks, wrapSpans, type MarkSet } from "./findMarks";

const ALL = "rules-find";
const NONE: FindResult = { matches: [], capped: false };
const CURRENT = "rules-find-current";

interface HighlightRegistry {
  set(name: string, value: unknown): void;
  delete(name: string): void;
}
type HighlightCtor = new (...ranges: Range[]) => { priority: number };

function registry(): { highlights: HighlightRegistry; Highlight: HighlightCtor } | null {
  const css = (globalThis as { CSS?: { highlights?: HighlightRegistry } }).CSS;
  const ctor = (globalThis as { Highlight?: HighlightCtor }).Highlight;
  if (!css || !("highlights" in css) || !css.highlights || typeof ctor !== "function") return null;
  return { highlights: css.highlights, Highlight: ctor };
}

const ALL_PAINT = "background-color:rgba(250,204,21,0.38);color:inherit";
const CURRENT_PAINT = "background-color:rgba(249,115,22,0.72);color:#111";
export const HIGHLIGHT_CSS =
  `::highlight(${ALL}){${ALL_PAINT}}::highlight(${CURRENT}){${CURRENT_PAINT}}` + `mark.${MARK_CLASS}{${ALL_PAINT};padding:0;border-radius:2px}mark.${MARK_CLASS}.${CURRENT_CLASS}{${CURRENT_PAINT}}`;

// The ranges of the query in a container's text, in document order.
function rangesIn(root: HTMLElement, result: FindResult): Range[] {
  const nodes = textNodesOf(root);
  const at = (offset: number, end: boolean) => {
    let i = nodes.length - 1;
    while (i > 0 && (end ? nodes[i].start >= offset : nodes[i].start > offset)) i -= 1;
    return { node: nodes[i].node, offset: offset - nodes[i].start };
  };
  return result.matches.map((m) => {
    const range = document.createRange();
    const a = at(m.start, false);
    const b = at(m.end, true);
    range.setStart(a.node, a.offset);
    range.setEnd(b.node, b.offset);
    return range;
  });
}

const renderedText = (root: HTMLElement) => textNodesOf(root).map((n) => n.node.data).join("");

export function useRulesFind(root: RefObject<HTMLElement | null>, opts: { active: boolean; query: string; caseSensitive: boolean; current: number; content: string; scroll: boolean; marks?: boolean }) {
  const [found, setFound] = useState<FindResult>({ matches: [], capped: false });
  const { active, query, caseSensitive, current, content, scroll } = opts;
  const marksAllowed = opts.marks === true;
  const applied = useRef<MarkSet | null>(null);
  const scrolledFor = useRef("");
  const [, setRepaint] = useState(0);

  // The marks are edits of React's text: they are taken out before React
  // renders the container again, and put back after it committed.
  /* eslint-disable react-hooks/refs -- the DOM must be React's own again before this render commits */
  if (applied.current) {
    unwrapMarks(applied.current);
    applied.current = null;
  }
  /* eslint-enable react-hooks/refs */

  useLayoutEffect(() => {
    const el = root.current;
    const reg = registry();
    if (!active || !el || !query) return;
    const result = findMatches(renderedText(el), query, caseSensitive);
    // The matches exist only in the DOM this render produced.
    // eslint-disable-next-line react-hooks/set-state-in-effect -- read back from the rendered text, once per change of what is shown
    setFound(result);
    if (!reg) return;
    const ranges = rangesIn(el, result);
    const chosen = ranges[Math.min(current, ranges.length - 1)];
    reg.highlights.set(ALL, new reg.Highlight(...ranges));
    if (chosen) {
      const h = new reg.Highlight(chosen);
      h.priority = 1;
      reg.highlights.set(CURRENT, h);
    } else reg.highlights.delete(CURRENT);
    if (chosen && scroll) {
      const host = chosen.startContainer.parentElement;
      if (host && el.contains(host)) host.scrollIntoView({ block: "nearest" });
    }
    return () => {
      reg.highlights.delete(ALL);
      reg.highlights.delete(CURRENT);
    };
  }, [root, active, query, caseSensitive, current, content, scroll]);

  // Without the registry, read mode's marks go back after every commit, as
  // any render took them out; the view scrolls only when the match changed.
  useLayoutEffect(() => {
    const el = root.current;
    if (registry() || !marksAllowed || !active || !el || !query) {
      scrolledFor.current = "";
      return;
    }
    const result = findMatches(renderedText(el), query, caseSensitive);
    const chosen = Math.min(current, result.matches.length - 1);
    applied.current = wrapSpans(el, result.matches, chosen);
    const key = `${query}|${caseSensitive}|${chosen}|${content}`;
    if (scroll && scrolledFor.current !== key) {
      scrolledFor.current = key;
      el.querySelector(`mark.${CURRENT_CLASS}`)?.scrollIntoView({ block: "nearest" });
    }
  });

  // A press inside may change what a block shows (a code block unfolding):
  // the marks step aside first and come back once that has rendered. The
  // container is looked up after each commit, as switching modes makes a
  // new one.
  useLayoutEffect(() => {
    const el = root.current;
    if (!el || registry()) return;
    const aside = () => {
      if (!applied.current) return;
      unwrapMarks(applied.current);
      applied.current = null;
      requestAnimationFrame(() => setRepaint((n) => n + 1));
    };
    el.addEventListener("pointerdown", aside, true);
    el.addEventListener("keydown", aside, true);
    return () => {
      el.removeEventListener("pointerdown", aside, true);
      el.removeEventListener("keydown", aside, true);
    };
  });

  // Marks left in the container when the view goes are not React's business
  // any more, but a closed find must not leave them painted.
  useLayoutEffect(
    () => () => {
      if (applied.current) unwrapMarks(applied.current);
      applied.current = null;
    },
    [],
  );

  return active && query ? found : NONE;
}
