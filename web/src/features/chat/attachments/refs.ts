// Attachment references of a Hub row: from its metadata and from its text.
// Only the signed-in Hub's own /api/files addresses count; a link that
// merely contains such a path on another host is not an attachment.
import { extensionFromMime } from "./kinds";

export const HUB_FILE_ID = /^[A-Za-z0-9_-]{8,64}$/;

export interface AttachmentRef {
  fileId: string;
  name: string;
  mime?: string;
  size?: number;
  localRelPath?: string;
  localNodeId?: string;
  localOnly?: boolean;
  fromText?: boolean;
  bareRef?: boolean;
  // The name came from no label: the metadata lookup may find a better one.
  unnamed?: boolean;
}

// eslint-disable-next-line no-control-regex -- control characters are what this refuses
const CONTROL = /[\u0000-\u001f\u007f]/;

// A node-relative path that cannot leave the node's workspace.
export function safeRelativePath(value: unknown): string | null {
  if (typeof value !== "string" || !value) return null;
  if (CONTROL.test(value) || value.includes("\\")) return null;
  if (value.startsWith("/") || value.startsWith("~") || /^[A-Za-z]:/.test(value)) return null;
  const kept: string[] = [];
  for (const segment of value.split("/")) {
    if (segment === "..") return null;
    if (segment !== "" && segment !== ".") kept.push(segment);
  }
  return kept.length ? kept.join("/") : null;
}

function basePathOf(serverUrl: string): { origin: string; base: string } | null {
  try {
    const u = new URL(serverUrl);
    return { origin: u.origin, base: u.pathname.replace(/\/+$/, "") };
  } catch {
    return null;
  }
}

// The Hub file id of an address of this Hub (relative or absolute), else null.
export function extractSameOriginHubFileId(ref: string, serverUrl: string): string | null {
  const raw = ref.trim();
  // URL would collapse "/a/../api/files/x" into a same-Hub path.
  if (!raw || raw.split(/[?#]/)[0].split(/[/\\]/).includes("..")) return null;
  const server = basePathOf(serverUrl);
  if (!server) return null;
  let u: URL;
  try {
    u = new URL(raw, serverUrl.replace(/\/*$/, "/"));
  } catch {
    return null;
  }
  if (u.origin !== server.origin) return null;
  const prefix = server.base + "/api/files/";
  // A relative "api/files/x" resolves under the base already; a root-relative
  // "/api/files/x" must still sit under the base path.
  if (!u.pathname.startsWith(prefix)) return null;
  const id = decodeURIComponent(u.pathname.slice(prefix.length).replace(/\/+$/, ""));
  return HUB_FILE_ID.test(id) ? id : null;
}

// Bearer only for the Hub's own file routes; direct and presigned addresses
// take only the headers the Hub gave for them.
export function hubFileAuthHeaders(uri: string, cfg: { serverUrl: string; token: string }): Record<string, string> {
  return extractSameOriginHubFileId(uri, cfg.serverUrl) ? { Authorization: `Bearer ${cfg.token}` } : {};
}

export function genericNameFor(mime: string | undefined, isImage: boolean): string {
  const ext = extensionFromMime(mime);
  return (isImage ? "图片" : "文件") + (ext ? "." + ext : "");
}

export function labelFor(id: string, isImage: boolean): string {
  return `${isImage ? "图片" : "文件"} ${id.slice(0, 8)}…`;
}

const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : undefined);

function entryRef(raw: unknown): AttachmentRef | null {
  if (!raw || typeof raw !== "object") return null;
  const e = raw as Record<string, unknown>;
  if (e.type !== undefined && e.type !== "file") return null;
  const fileId = str(e.file_id);
  const mime = str(e.mime) || undefined;
  const size = num(e.size);
  const path = safeRelativePath(e.local_rel_path);
  const node = str(e.local_node_id);
  const localOnly = e.local_only === true;
  const named = str(e.name);
  const isImage = (mime ?? "").startsWith("image/");
  if (HUB_FILE_ID.test(fileId) && !localOnly) {
    const ref: AttachmentRef = { fileId, name: named || genericNameFor(mime, isImage) };
    if (!named) ref.unnamed = true;
    if (mime) ref.mime = mime;
    if (size !== undefined) ref.size = size;
    if (path && node) Object.assign(ref, { localRelPath: path, localNodeId: node });
    return ref;
  }
  if (path && node) {
    const ref: AttachmentRef = { fileId: localFileIdFor(path), name: named || path.split("/").pop() || genericNameFor(mime, isImage), localRelPath: path, localNodeId: node, localOnly: true };
    if (mime) ref.mime = mime;
    if (size !== undefined) ref.size = size;
    return ref;
  }
  return null;
}

function fnv1a32(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  return h;
}
export const localFileIdFor = (path: string) => `local_${fnv1a32(path).toString(16).padStart(8, "0")}_${path.length}`;

function metaOf(meta: unknown): Record<string, unknown> | null {
  if (typeof meta === "string") {
    try {
      meta = JSON.parse(meta);
    } catch {
      return null;
    }
  }
  return meta && typeof meta === "object" && !Array.isArray(meta) ? (meta as Record<string, unknown>) : null;
}

function listRefs(list: unknown): AttachmentRef[] {
  return Array.isArray(list) ? list.map(entryRef).filter((r): r is AttachmentRef => r !== null) : [];
}

// Sent rows: the Hub's attachments, joined by the local copies the sender kept.
export function parseMetaAttachmentRefs(meta: unknown): AttachmentRef[] {
  const m = metaOf(meta);
  if (!m) return [];
  const out = listRefs(m.attachments);
  const locals = Array.isArray(m.local_attachments) ? m.local_attachments.slice(0, 20) : [];
  for (const raw of locals) {
    const local = entryRef(raw);
    if (!local?.localRelPath || !local.localNodeId) continue;
    if (out.some((r) => r.localRelPath === local.localRelPath && r.localNodeId === local.localNodeId)) continue;
    const e = raw as Record<string, unknown>;
    const byId = str(e.file_id) ? out.find((r) => r.fileId === str(e.file_id)) : undefined;
    const byName =
      byId ??
      out.find((r) => !r.localRelPath && r.name === local.name && (r.size === undefined || local.size === undefined || r.size === local.size));
    if (byName) Object.assign(byName, { localRelPath: local.localRelPath, localNodeId: local.localNodeId });
    else out.push(local);
  }
  return out;
}

export const parseMetaReplyAttachmentRefs = (meta: unknown): AttachmentRef[] => listRefs(metaOf(meta)?.reply_attachments);

const MD_LINK = /!?\[([^\]\n]*)\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g;
const HINT_LINE = /^[ \t]*(?:🖼️?\s*)?(?:图片|图像|image)\s*[:：]?\s*file_id\s*[:：]\s*([A-Za-z0-9_-]{8,64})(?:\s*\[([^\]\n]*)\])?/gimu;
const BARE = /\/api\/files\/([A-Za-z0-9_-]{8,64})(?![A-Za-z0-9_-])/g;
const URL_AT = /(?:https?:)?\/\/[^\s<>"'`)\]]+|\b[\w.-]+\.[a-z]{2,}(?::\d+)?\/[^\s<>"'`)\]]*/gi;

// References named in the text: markdown links and images to this Hub's
// files, hint lines, and bare file paths that are not part of another host's
// address. First one wins; a later one may fill in the type.
export function parseAttachmentRefs(text: string, serverUrl: string): AttachmentRef[] {
  const found: AttachmentRef[] = [];
  const add = (ref: AttachmentRef) => {
    const known = found.find((r) => r.fileId === ref.fileId);
    if (!known) found.push(ref);
    else if (!known.mime && ref.mime) known.mime = ref.mime;
  };
  if (!text) return found;
  const covered: Array<[number, number]> = [];
  for (const m of text.matchAll(MD_LINK)) {
    covered.push([m.index, m.index + m[0].length]);
    const id = extractSameOriginHubFileId(m[2], serverUrl);
    if (!id) continue;
    const image = m[0].startsWith("!");
    const label = m[1].trim();
    add({ fileId: id, name: label || labelFor(id, image), fromText: true, ...(label ? {} : { unnamed: true }), ...(image ? { mime: "image/*" } : {}) });
  }
  for (const m of text.matchAll(HINT_LINE)) {
    const label = (m[2] ?? "").trim();
    add({ fileId: m[1], name: label || labelFor(m[1], true), fromText: true, mime: "image/*", ...(label ? {} : { unnamed: true }) });
  }
  // Addresses of any host: a bare path inside one belongs to it.
  for (const m of text.matchAll(URL_AT)) covered.push([m.index, m.index + m[0].length]);
  for (const m of text.matchAll(BARE)) {
    const inside = covered.find(([a, b]) => m.index >= a && m.index < b);
    if (inside) {
      const whole = text.slice(inside[0], inside[1]);
      const href = /\]\(\s*<?([^)\s>]+)/.exec(whole)?.[1] ?? whole;
      if (!extractSameOriginHubFileId(href.startsWith("//") ? "http:" + href : href, serverUrl)) continue;
    }
    add({ fileId: m[1], name: labelFor(m[1], false), fromText: true, bareRef: true, unnamed: true });
  }
  return found;
}

// The text without the lines that only repeat what a shown grid says.
export function hideGridImageLines(text: string, shownIds: ReadonlySet<string>): string {
  return text
    .split("\n")
    .filter((line) => {
      const m = /^[ \t]*(?:🖼️?\s*)?(?:图片|图像|image)\s*[:：]?\s*file_id\s*[:：]\s*([A-Za-z0-9_-]{8,64})/iu.exec(line);
      return !(m && shownIds.has(m[1]));
    })
    .join("\n");
}

// "[图片]" or "[文件]" alone says nothing once the attachment is shown.
export const stripAttachmentPlaceholder = (text: string, hasAttachments: boolean): string =>
  hasAttachments && /^\s*\[(图片|文件|Image|File)\]\s*$/.test(text) ? "" : text;

// The hint block a Hub upload adds to the message text.
export function attachmentTextHint(fileName: string, uploaded: { path: string; url: string; mime: string }): string {
  return `\n\n📎 附件 ${fileName}（${uploaded.mime}）\n服务器路径: ${uploaded.path}\nAPI: GET ${uploaded.url}`;
}

// Our own hint blocks, taken out of a shown question once the cards show them.
export function stripUploadHints(text: string, shownIds: ReadonlySet<string>): string {
  return text.replace(/\n*📎 附件 [^\n]*\n服务器路径: [^\n]*\nAPI: GET [^\n]*\/api\/files\/([A-Za-z0-9_-]{8,64})[^\n]*/g, (all, id: string) =>
    shownIds.has(id) ? "" : all,
  );
}
