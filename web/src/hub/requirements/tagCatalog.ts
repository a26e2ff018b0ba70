// The tag catalog of a board as the interface holds it, read from the Hub's
// reply, and the rules that walk its tree. Hub data can name parents in a
// loop or nest deeper than the Hub allows; every walk here is bounded so a
// bad catalog draws as a flat list instead of hanging the sidebar.
import { localeOrder } from "#/hub/localeOrder";
import { ancestorsOf, childrenOf, rootsOf, subtree } from "./tree";

export const TAG_MAX_CODE_POINTS = 20;
export const TAG_TREE_MAX_LEVELS = 4;
const DEPTH_CLAMP = 6;
const ANCESTOR_STEPS = 10;
// eslint-disable-next-line no-control-regex -- control characters are exactly what a tag may not hold
const CONTROL = /[\u0000-\u001F\u007F]/;
const COLOR = /^#[0-9a-fA-F]{6}$/;

export interface TagCatalog {
  tags: string[];
  counts: ReadonlyMap<string, number>;
  colors: ReadonlyMap<string, string>;
  parents: ReadonlyMap<string, string>;
  // 0-based depths the Hub stated; tags without one take their ancestor chain.
  depths: ReadonlyMap<string, number>;
  registered: ReadonlyMap<string, boolean>;
  canManage: boolean;
  // Whether the Hub said at all who may manage tags.
  ops: boolean;
}

export const emptyTagCatalog = (): TagCatalog => ({
  tags: [],
  counts: new Map(),
  colors: new Map(),
  parents: new Map(),
  depths: new Map(),
  registered: new Map(),
  canManage: false,
  ops: false,
});

// One tag name as a task may carry it: trimmed, 1 to 20 code points, no
// control characters. Null when the text is not a tag.
export function tagName(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const name = value.trim();
  const length = [...name].length;
  if (length < 1 || length > TAG_MAX_CODE_POINTS || CONTROL.test(name)) return null;
  return name;
}

export const tagColor = (value: unknown): string | null =>
  typeof value === "string" && COLOR.test(value) ? value.toLowerCase() : null;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const ownEntries = (v: unknown): [string, unknown][] => (isObject(v) ? Object.entries(v) : []);
const countOf = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? Math.floor(v) : null);

// Names ordered for lists that have no usage order: Chinese collation.
export const sortTagNames = (names: Iterable<string>): string[] => [...new Set(names)].sort(localeOrder.compare);

export function readTagCatalog(body: unknown): TagCatalog | null {
  if (!isObject(body)) return null;
  const names = new Set<string>();
  for (const raw of Array.isArray(body.tags) ? body.tags : []) {
    const name = tagName(raw);
    if (name) names.add(name);
  }
  const counts = new Map<string, number>();
  for (const [name, raw] of ownEntries(body.counts)) {
    const n = countOf(raw);
    if (n !== null && tagName(name) === name) counts.set(name, n);
  }
  const colors = new Map<string, string>();
  for (const [name, raw] of ownEntries(body.colors)) {
    const c = tagColor(raw);
    if (c && tagName(name) === name) colors.set(name, c);
  }
  const parents = new Map<string, string>();
  for (const [name, raw] of ownEntries(body.parents)) {
    const parent = tagName(raw);
    if (parent && parent !== name && tagName(name) === name) parents.set(name, parent);
  }
  const depths = new Map<string, number>();
  const registered = new Map<string, boolean>();

  if (Array.isArray(body.tag_entities)) {
    for (const entity of body.tag_entities) {
      if (!isObject(entity)) continue;
      const name = tagName(entity.name);
      if (!name) continue;
      const byId = tagName(entity.parent_id);
      let parent: string | null = byId && names.has(byId) ? byId : null;
      if (!parent && typeof entity.path === "string") {
        const cut = entity.path.lastIndexOf("/");
        const above = cut > 0 ? entity.path.slice(0, cut) : "";
        const last = tagName(above.slice(above.lastIndexOf("/") + 1));
        if (last && names.has(last)) parent = last;
      }
      if (parent && parent !== name) parents.set(name, parent);
    }
  }

  // Nodes, when the Hub sends them, are the tree itself.
  if (Array.isArray(body.nodes)) {
    for (const node of body.nodes) {
      if (!isObject(node)) continue;
      const name = tagName(node.name);
      if (!name) continue;
      names.add(name);
      const parent = tagName(node.parent_id);
      if (parent && parent !== name) parents.set(name, parent);
      else parents.delete(name);
      if (Number.isSafeInteger(node.depth) && (node.depth as number) >= 1 && (node.depth as number) <= TAG_TREE_MAX_LEVELS) {
        depths.set(name, (node.depth as number) - 1);
      }
      if (typeof node.registered === "boolean") registered.set(name, node.registered);
      const n = countOf(node.count);
      if (n !== null) counts.set(name, n);
    }
  }
  for (const name of counts.keys()) names.add(name);

  const canManage = body.can_manage === true;
  return {
    tags: sortTagNames(names),
    counts,
    colors,
    parents,
    depths,
    registered,
    canManage,
    ops: typeof body.can_manage === "boolean",
  };
}

// A tag's ancestors nearest first; a loop or an over-long chain stops the walk.
export const tagAncestors = (catalog: Pick<TagCatalog, "parents">, name: string): string[] =>
  ancestorsOf((n) => catalog.parents.get(n), name, ANCESTOR_STEPS);

export function tagDepth(catalog: Pick<TagCatalog, "parents" | "depths">, name: string): number {
  const stated = catalog.depths.get(name);
  const depth = stated ?? tagAncestors(catalog, name).length;
  return Math.min(DEPTH_CLAMP, Math.max(0, depth));
}

// Children of every tag, built once per catalog.
export const tagChildren = (catalog: Pick<TagCatalog, "tags" | "parents">): Map<string, string[]> =>
  childrenOf(catalog.tags, (n) => catalog.parents.get(n));

export const tagRoots = (catalog: Pick<TagCatalog, "tags" | "parents">): string[] =>
  rootsOf(catalog.tags, (n) => catalog.parents.get(n), tagChildren(catalog));

// The tag and everything under it, each once, whatever loops the data holds.
export const tagSubtree = subtree;

export const canManageTags = (capabilities: readonly string[], catalog: Pick<TagCatalog, "canManage"> | null): boolean =>
  capabilities.includes("tag_ops") && catalog?.canManage === true;
