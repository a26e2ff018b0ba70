// The one rule for node names, shared by node creation and cloning: letters of
// any script, digits, "_" and "-", not starting with "-", at most 64 code points.
export const NODE_NAME_MAX = 64;
const NODE_NAME = /^[\p{L}\p{M}\p{N}_][\p{L}\p{M}\p{N}_-]*$/u;

export const nodeNameLength = (name: string): number => Array.from(name).length;

export function isValidNodeName(name: string): boolean {
  return NODE_NAME.test(name) && nodeNameLength(name) <= NODE_NAME_MAX;
}

// Names compared as the Hub compares them: trimmed, case folded, NFKC.
export const normalizeNodeName = (name: string): string => name.normalize("NFKC").trim().toLowerCase();
