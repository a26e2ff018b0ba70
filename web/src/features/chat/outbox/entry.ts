// One message between pressing send and the Hub's confirmation. Only the
// text and descriptors of attachments are kept; the picked files themselves
// stay in memory (a restart keeps only stored URIs and finished uploads).

export type OutboxState = "pending" | "failed";

export interface UploadedFile {
  file_id?: string;
  path: string;
  url: string;
  size: number;
  mime: string;
  local_rel_path?: string;
  local_only?: boolean;
  local_node_id?: string;
}

export interface OutboxAttachment {
  fileName: string;
  mimeType: string;
  fileSize?: number;
  width?: number;
  height?: number;
  uri?: string;
  uploaded?: { name: string; mime: string; up: UploadedFile };
}

export interface OutboxEntry {
  id: string;
  alias: string;
  content: string;
  createdAt: number;
  state: OutboxState;
  hadImage: boolean;
  attachments: OutboxAttachment[];
  priority: "normal" | "high";
  original: boolean;
  failReason?: string;
  // Where the message came from when not typed: the starter view's check.
  source?: "starter_cta";
}

const DREQ = /^dreq_[0-9a-f]{32}$/;
export const isRequestIdForm = (id: string): boolean => DREQ.test(id);

const str = (v: unknown): string => (typeof v === "string" ? v : "");

// A blob: or data: address dies with the page that made it.
export function keepableUri(uri: unknown): string | undefined {
  const text = str(uri);
  return text && !/^(blob|data):/i.test(text) ? text : undefined;
}

function attachmentOf(raw: unknown): OutboxAttachment | null {
  if (!raw || typeof raw !== "object") return null;
  const a = raw as Record<string, unknown>;
  const out: OutboxAttachment = { fileName: str(a.fileName), mimeType: str(a.mimeType) };
  for (const k of ["fileSize", "width", "height"] as const) if (typeof a[k] === "number") out[k] = a[k];
  const uri = keepableUri(a.uri);
  if (uri) out.uri = uri;
  const up = a.uploaded as Record<string, unknown> | undefined;
  if (up && typeof up === "object" && up.up && typeof up.up === "object") {
    out.uploaded = { name: str(up.name), mime: str(up.mime), up: up.up as UploadedFile };
  }
  return out;
}

// What a load keeps: entries with an id and an alias; a failed entry only
// when its id is a request id (it may be resent under that id).
export function acceptOutboxEntries(raw: unknown): OutboxEntry[] {
  if (!Array.isArray(raw)) return [];
  const out: OutboxEntry[] = [];
  for (const item of raw) {
    if (!item || typeof item !== "object") continue;
    const e = item as Record<string, unknown>;
    const id = str(e.id);
    const alias = str(e.alias);
    if (!id || !alias) continue;
    const state: OutboxState = e.state === "failed" ? "failed" : "pending";
    if (state === "failed" && !isRequestIdForm(id)) continue;
    const entry: OutboxEntry = {
      id,
      alias,
      content: str(e.content),
      createdAt: typeof e.createdAt === "number" && Number.isFinite(e.createdAt) ? e.createdAt : 0,
      state,
      hadImage: e.hadImage === true,
      attachments: Array.isArray(e.attachments) ? e.attachments.map(attachmentOf).filter((a): a is OutboxAttachment => a !== null) : [],
      priority: e.priority === "high" ? "high" : "normal",
      original: e.original === true,
    };
    if (typeof e.failReason === "string" && e.failReason) entry.failReason = e.failReason;
    if (e.source === "starter_cta") entry.source = "starter_cta";
    out.push(entry);
  }
  return out;
}
