// Find in the rules editor's rendered text: the matches of the preview as
// DOM ranges, painted through the browser's highlight registry (all in one
// highlight, the current one in a second of higher priority). Without the
// registry the matches are counted and scrolled to but not painted.
import { useLayoutEffect, useState, type RefObject } from "react";
import { findMatches, type FindResult } from "./editorRules";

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

export const HIGHLIGHT_CSS = `::highlight(${ALL}){background-color:rgba(250,204,21,0.38);color:inherit}::highlight(${CURRENT}){background-color:rgba(249,115,22,0.72);color:#111}`;

// The ranges of the query in a container's text, in document order.
function rangesIn(root: HTMLElement, query: string, caseSensitive: boolean): { ranges: Range[]; result: FindResult } {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Array<{ node: Text; start: number }> = [];
  let text = "";
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    nodes.push({ node: n as Text, start: text.length });
    text += (n as Text).data;
  }
  const result = findMatches(text, query, caseSensitive);
  const at = (offset: number, end: boolean) => {
    let i = nodes.length - 1;
    while (i > 0 && (end ? nodes[i].start >= offset : nodes[i].start > offset)) i -= 1;
    return { node: nodes[i].node, offset: offset - nodes[i].start };
  };
  const ranges = result.matches.map((m) => {
    const range = document.createRange();
    const a = at(m.start, false);
    const b = at(m.end, true);
    range.setStart(a.node, a.offset);
    range.setEnd(b.node, b.offset);
    return range;
  });
  return { ranges, result };
}

export function useRulesFind(root: RefObject<HTMLElement | null>, opts: { active: boolean; query: string; caseSensitive: boolean; current: number; content: string; scroll: boolean }) {
  const [found, setFound] = useState<FindResult>({ matches: [], capped: false });
  const { active, query, caseSensitive, current, content, scroll } = opts;
  useLayoutEffect(() => {
    const el = root.current;
    const reg = registry();
    if (!active || !el || !query) return;
    const { ranges, result } = rangesIn(el, query, caseSensitive);
    // The matches exist only in the DOM this render produced.
    // eslint-disable-next-line react-hooks/set-state-in-effect -- read back from the rendered text, once per change of what is shown
    setFound(result);
    const chosen = ranges[Math.min(current, ranges.length - 1)];
    if (reg) {
      reg.highlights.set(ALL, new reg.Highlight(...ranges));
      if (chosen) {
        const h = new reg.Highlight(chosen);
        h.priority = 1;
        reg.highlights.set(CURRENT, h);
      } else reg.highlights.delete(CURRENT);
    }
    if (chosen && scroll) {
      const host = chosen.startContainer.parentElement;
      if (host && el.contains(host)) host.scrollIntoView({ block: "nearest" });
    }
    return () => {
      reg?.highlights.delete(ALL);
      reg?.highlights.delete(CURRENT);
    };
  }, [root, active, query, caseSensitive, current, content, scroll]);
  return active && query ? found : NONE;
}
