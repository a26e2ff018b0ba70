export const LOCAL_ATTACHMENTS_MAX = 20;

export interface MetaLocalAttachment {
  file_id?: string;
  name: string;
  mime: string;
  size: number;
  local_rel_path: string;
  local_node_id: string;
  local_only: boolean;
}

const FILE_ID = /^[A-Za-z0-9_-]{8,64}$/;
const LOCAL_FILE_ID = /^local_[A-Za-z0-9_-]{8,58}$/;

const hasControl = (s: string) => [...s].some((c) => c.charCodeAt(0) < 0x20 || c.charCodeAt(0) === 0x7f);
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// The agent reads the file relative to its own work directory: anything
// that could leave it (absolute, drive, home, "..", back-slashes) is refused.
function relativePath(value: unknown): string | null {
  if (typeof value !== "string" || hasControl(value)) return null;
  const path = value.trim();
  if (!path || path.includes("\\") || path.startsWith("/") || path.startsWith("~") || /^[A-Za-z]:/.test(path)) return null;
  const segments = path.split("/").filter((s) => s !== "" && s !== ".");
  if (segments.includes("..")) return null;
  return segments.length ? segments.join("/") : null;
}

export function normalizeMetaLocalAttachments(list: unknown): MetaLocalAttachment[] {
  if (!Array.isArray(list)) return [];
  const out: MetaLocalAttachment[] = [];
  const taken = new Set<string>();
  for (const raw of list) {
    if (out.length >= LOCAL_ATTACHMENTS_MAX) break;
    if (typeof raw !== "object" || raw === null) continue;
    const entry = raw as Record<string, unknown>;
    const path = relativePath(entry.local_rel_path);
    if (path === null) continue;
    const node = text(entry.local_node_id);
    if (!node) continue;
    const pair = `${node}\u0000${path}`;
    if (taken.has(pair)) continue;
    taken.add(pair);
    const id = text(entry.file_id);
    const keepId = entry.local_only !== true && FILE_ID.test(id) && !LOCAL_FILE_ID.test(id);
    const size = typeof entry.size === "number" && Number.isFinite(entry.size) && entry.size >= 0 ? Math.floor(entry.size) : 0;
    const item: MetaLocalAttachment = {
      name: text(entry.name) || path.split("/").pop() || "attachment.bin",
      mime: text(entry.mime) || "application/octet-stream",
      size,
      local_rel_path: path,
      local_node_id: node,
      local_only: entry.local_only === true || !keepId,
    };
    out.push({ ...(keepId ? { file_id: id } : {}), ...item });
  }
  return out;
}
