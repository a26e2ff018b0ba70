// When a row's Hub file needs a lookup, how the Hub's answer is read, and
// how it is merged into what the row already knew.
import { extensionFromMime, extensionOf, isPlayableAudio, isUnknownMime, METADATA_IMAGE_EXTENSIONS, METADATA_VIDEO_EXTENSIONS, isImageByList, isVideoByList, mimeFromName } from "./kinds";
import { HUB_FILE_ID, type AttachmentRef } from "./refs";

export interface FileMetadata {
  name: string;
  mime: string;
  size?: number;
}

const GENERIC = /^(文件|图片|File|Image)(?:\s+[A-Za-z0-9_-]{1,64}…)?(?:\.[A-Za-z0-9]+)?$/;

export function isGenericName(name: string, fileId?: string): boolean {
  const n = name.trim();
  if (!n || GENERIC.test(n)) return true;
  if (fileId) {
    const bare = n.replace(/\.[A-Za-z0-9]+$/, "");
    if (bare === fileId || n === fileId.slice(0, 8) + "…") return true;
  }
  return false;
}

export function needsMetadataLookup(ref: Pick<AttachmentRef, "fileId" | "name" | "mime" | "bareRef" | "fromText" | "localOnly">): boolean {
  if (ref.localOnly || !HUB_FILE_ID.test(ref.fileId)) return false;
  return !!ref.bareRef || !!ref.fromText || isGenericName(ref.name, ref.fileId) || !extensionOf(ref.name) || isUnknownMime(ref.mime);
}

// eslint-disable-next-line no-control-regex -- control characters are what this removes
const CONTROL_ALL = /[\u0000-\u001f\u007f]/g;

// The Hub's name as a file name: no controls, the last path segment only.
export function cleanHubName(value: unknown): string {
  if (typeof value !== "string") return "";
  const last = value.replace(CONTROL_ALL, "").split(/[/\\]/).pop()?.trim() ?? "";
  return last === "." || last === ".." ? "" : last;
}

// filename* first (RFC 5987), then a quoted filename, then a bare one; a
// broken percent sequence falls through to the next form.
export function parseContentDisposition(header: string | null | undefined): string {
  if (!header) return "";
  const star = /filename\*\s*=\s*([^;]+)/i.exec(header);
  if (star) {
    const m = /^\s*([A-Za-z0-9_-]*)'[^']*'(.*)$/.exec(star[1].trim().replace(/^"|"$/g, ""));
    if (m && (m[1] === "" || /^utf-8$/i.test(m[1]))) {
      try {
        const name = cleanHubName(decodeURIComponent(m[2]));
        if (name) return name;
      } catch {
        // fall through
      }
    }
  }
  const quoted = /filename\s*=\s*"((?:[^"\\]|\\.)*)"/i.exec(header);
  if (quoted) {
    const name = cleanHubName(quoted[1].replace(/\\(.)/g, "$1"));
    if (name) return name;
  }
  const bare = /filename\s*=\s*([^;"\s][^;]*)/i.exec(header);
  return bare ? cleanHubName(bare[1].trim()) : "";
}

export function readDirectMetadata(body: unknown): FileMetadata | null {
  if (!body || typeof body !== "object") return null;
  const b = body as Record<string, unknown>;
  if (b.ok !== true) return null;
  const name = cleanHubName(b.name);
  const mime = typeof b.mime === "string" ? b.mime.trim() : "";
  const size = typeof b.size === "number" && Number.isFinite(b.size) && b.size >= 0 ? b.size : undefined;
  if (!name && !mime && size === undefined) return null;
  return { name, mime, ...(size !== undefined ? { size } : {}) };
}

export function readHeadMetadata(headers: { get(name: string): string | null }): FileMetadata | null {
  const name = parseContentDisposition(headers.get("content-disposition"));
  const rawType = (headers.get("content-type") ?? "").split(";")[0].trim();
  const mime = !isUnknownMime(rawType) ? rawType : mimeFromName(name);
  const length = Number(headers.get("content-length"));
  const size = headers.get("content-length") !== null && Number.isFinite(length) && length >= 0 ? length : undefined;
  if (!name && !mime && size === undefined) return null;
  return { name, mime, ...(size !== undefined ? { size } : {}) };
}

export interface MergedAttachment {
  name: string;
  mime: string;
  size?: number;
  isImage: boolean;
  isVideo: boolean;
  isAudio: boolean;
}

const known = (mime: string | undefined) => (mime && !isUnknownMime(mime) ? mime : "");

export function mergeAttachmentWithMetadata(current: { fileId: string; name: string; mime?: string; size?: number }, hub: FileMetadata | null): MergedAttachment {
  let name: string;
  if (hub?.name && !isGenericName(hub.name, current.fileId)) name = hub.name;
  else if (current.name && !isGenericName(current.name, current.fileId)) name = current.name;
  else {
    const type = known(hub?.mime) || known(current.mime);
    const ext = extensionOf(hub?.name ?? "") || extensionFromMime(type);
    name = (type.startsWith("image/") ? "图片" : "文件") + (ext ? "." + ext : "");
  }
  const mime =
    known(hub?.mime) || mimeFromName(hub?.name ?? "") || known(current.mime) || mimeFromName(current.name) || hub?.mime || current.mime || "";
  if (!extensionOf(name)) {
    const ext = extensionFromMime(mime);
    if (ext) name += "." + ext;
  }
  const size = typeof hub?.size === "number" && hub.size >= 0 ? hub.size : current.size;
  const isVideo = isVideoByList(METADATA_VIDEO_EXTENSIONS, name, mime);
  return {
    name,
    mime,
    ...(size !== undefined ? { size } : {}),
    isVideo,
    isImage: !isVideo && isImageByList(METADATA_IMAGE_EXTENSIONS, name, mime),
    isAudio: isPlayableAudio(name, mime),
  };
}
