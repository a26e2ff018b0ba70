// Walks over a parent map (tags, projects) that Hub data may have made
// cyclic or too deep: every walk visits each node once and stops.
export type ParentOf = (id: string) => string | null | undefined;

export function childrenOf(ids: readonly string[], parentOf: ParentOf): Map<string, string[]> {
  const known = new Set(ids);
  const children = new Map<string, string[]>();
  for (const id of ids) {
    const parent = parentOf(id);
    if (parent === null || parent === undefined || parent === id || !known.has(parent)) continue;
    const list = children.get(parent);
    if (list) list.push(id);
    else children.set(parent, [id]);
  }
  return children;
}

// The node and everything under it, each once.
export function subtree(children: ReadonlyMap<string, readonly string[]>, id: string): Set<string> {
  const out = new Set<string>([id]);
  const stack = [id];
  while (stack.length) {
    for (const child of children.get(stack.pop() as string) ?? []) {
      if (out.has(child)) continue;
      out.add(child);
      stack.push(child);
    }
  }
  return out;
}

// Nodes whose parent is not a known node, then one member of every loop
// nothing else reaches, so a loop still shows once.
export function rootsOf(ids: readonly string[], parentOf: ParentOf, children: ReadonlyMap<string, readonly string[]>): string[] {
  const known = new Set(ids);
  const roots: string[] = [];
  const placed = new Set<string>();
  const place = (id: string) => {
    roots.push(id);
    for (const n of subtree(children, id)) placed.add(n);
  };
  for (const id of ids) {
    const parent = parentOf(id);
    if (parent === null || parent === undefined || parent === id || !known.has(parent)) place(id);
  }
  for (const id of ids) if (!placed.has(id)) place(id);
  return roots;
}

// Ancestors nearest first, at most `maxSteps`, stopping at a loop.
export function ancestorsOf(parentOf: ParentOf, id: string, maxSteps: number): string[] {
  const seen = new Set<string>([id]);
  const out: string[] = [];
  let at = parentOf(id);
  while (at !== null && at !== undefined && !seen.has(at) && out.length < maxSteps) {
    out.push(at);
    seen.add(at);
    at = parentOf(at);
  }
  return out;
}
