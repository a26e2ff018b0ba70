// The text rules for node ids, node-relative paths and entry names. They
// refuse exactly what the native checks refuse, so a refused text never
// reaches a native call; one case table runs in both test suites.

// Unicode White_Space, as the native trim reads it (JS \s lacks U+0085 and
// adds U+FEFF, which is no White_Space).
const WHITE_SPACE = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const EDGE_SPACE = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, "gu");
const ANY_SPACE = new RegExp(`[${WHITE_SPACE}]`, "u");

export const trimWhiteSpace = (text: string): string => text.replace(EDGE_SPACE, "");

// C0, DEL and (for ids, which native reads as code points) C1 controls.
// eslint-disable-next-line no-control-regex -- control characters are what this refuses
const CONTROL = /[\u0000-\u001f\u007f]/;
// eslint-disable-next-line no-control-regex -- control characters are what this refuses
const ID_CONTROL = /[\u0000-\u001f\u007f-\u009f]/;
const LONE_SURROGATE = /\p{Cs}/u;
const MAX_NODE_ID_BYTES = 128;

export function normalizeNodeId(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const id = trimWhiteSpace(value);
  if (!id || new TextEncoder().encode(id).length > MAX_NODE_ID_BYTES) return null;
  if (id.includes("/") || id.includes("\\") || id.includes("..")) return null;
  if (ANY_SPACE.test(id) || ID_CONTROL.test(id) || LONE_SURROGATE.test(id)) return null;
  return id;
}

function cleanSegments(trimmed: string): string | null {
  if (trimmed.startsWith("/") || trimmed.startsWith("~") || /^[A-Za-z]:/.test(trimmed)) return null;
  const kept: string[] = [];
  for (const segment of trimmed.split("/")) {
    if (segment === "..") return null;
    if (segment !== "" && segment !== ".") kept.push(segment);
  }
  return kept.join("/");
}

// The path inside a node's workspace; "" is the workspace root.
export function normalizeRelPath(value: unknown): string | null {
  if (typeof value !== "string" || value.includes("\u0000") || value.includes("\\")) return null;
  return cleanSegments(trimWhiteSpace(value));
}

// A file's path for the node-file commands: the root is no file. The checks
// run in the native order: controls on the raw text, backslash, then trim.
export function normalizeLocalRelPath(value: unknown): string | null {
  if (typeof value !== "string" || CONTROL.test(value) || value.includes("\\")) return null;
  const clean = cleanSegments(trimWhiteSpace(value));
  return clean ? clean : null;
}

export function isSafeEntryName(name: unknown): name is string {
  return typeof name === "string" && name.length >= 1 && name.length <= 255 && name !== "." && name !== ".." && !name.includes("/") && !name.includes("\u0000");
}

export function isValidSkillName(name: unknown): name is string {
  return typeof name === "string" && /^[A-Za-z0-9._-]{1,64}$/.test(name) && name !== "." && name !== "..";
}

export const lastSegment = (path: string): string => path.split("/").filter(Boolean).pop() ?? "";
