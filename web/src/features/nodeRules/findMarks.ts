// Find matches painted by wrapping their text in mark elements, for an
// engine without the highlight registry. The text nodes are React's: each
// keeps its identity (it stays the first piece of its own text) and the
// pieces split off it are merged back into it before React touches the
// container again, so React never meets a node it did not make.

export const MARK_CLASS = "rules-find-mark";
export const CURRENT_CLASS = "current";

// A match's place in the container's text: [start, end) over the
// concatenated data of its text nodes, in document order.
export interface TextSpan {
  start: number;
  end: number;
}

interface Split {
  node: Text;
  // The nodes split off `node`, in the order they were made (last piece first).
  made: Text[];
}

export interface MarkSet {
  marks: HTMLElement[];
  splits: Split[];
}

export const NO_MARKS: MarkSet = { marks: [], splits: [] };

export function textNodesOf(root: Node): Array<{ node: Text; start: number }> {
  const walker = root.ownerDocument!.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Array<{ node: Text; start: number }> = [];
  let at = 0;
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    nodes.push({ node: n as Text, start: at });
    at += (n as Text).data.length;
  }
  return nodes;
}

// Wraps every span's text in marks (a span across nodes gets one per node);
// the span at `current` carries the current class.
export function wrapSpans(root: HTMLElement, spans: readonly TextSpan[], current: number): MarkSet {
  const nodes = textNodesOf(root);
  // Per text node, the pieces to wrap in ascending order.
  const pieces = new Map<Text, Array<{ from: number; to: number; current: boolean }>>();
  spans.forEach((span, index) => {
    for (const { node, start } of nodes) {
      const from = Math.max(span.start, start) - start;
      const to = Math.min(span.end, start + node.data.length) - start;
      if (to <= from) continue;
      const list = pieces.get(node) ?? [];
      list.push({ from, to, current: index === current });
      pieces.set(node, list);
    }
  });
  const doc = root.ownerDocument;
  const set: MarkSet = { marks: [], splits: [] };
  for (const [node, list] of pieces) {
    const split: Split = { node, made: [] };
    // From the end, so the offsets still ahead stay within `node`.
    for (let i = list.length - 1; i >= 0; i -= 1) {
      const { from, to, current: isCurrent } = list[i];
      if (to < node.data.length) split.made.push(node.splitText(to));
      let target = node;
      if (from > 0) {
        target = node.splitText(from);
        split.made.push(target);
      }
      const mark = doc.createElement("mark");
      mark.className = isCurrent ? `${MARK_CLASS} ${CURRENT_CLASS}` : MARK_CLASS;
      target.parentNode!.replaceChild(mark, target);
      mark.appendChild(target);
      set.marks.push(mark);
    }
    set.splits.push(split);
  }
  return set;
}

// Puts every wrapped piece back and joins the pieces into the node they were
// split from. Only the pieces made here are joined: text nodes React placed
// side by side stay apart (a container-wide normalize() would merge them).
export function unwrapMarks(set: MarkSet): void {
  for (const mark of set.marks) {
    const parent = mark.parentNode;
    const piece = mark.firstChild;
    if (!parent || !piece) continue;
    parent.replaceChild(piece, mark);
  }
  for (const { node, made } of set.splits) {
    let text = node.data;
    for (let i = made.length - 1; i >= 0; i -= 1) {
      text += made[i].data;
      made[i].remove();
    }
    node.data = text;
  }
}
