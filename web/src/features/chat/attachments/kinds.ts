// What kind of file an attachment is, from its type or its name. The three
// image/video lists differ on purpose: what a draft treats as an image, what
// the search view files under media, and what a Hub lookup re-decides.

export const DRAFT_IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "bmp"] as const;
export const DRAFT_VIDEO_EXTENSIONS = ["mp4", "mov", "qt", "m4v", "webm", "mkv", "avi", "3gp", "3gpp", "mpeg", "mpg", "ogv"] as const;
export const SEARCH_IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "webp", "gif", "svg", "heic", "heif", "avif", "bmp", "ico"] as const;
export const SEARCH_VIDEO_EXTENSIONS = ["mp4", "mov", "mkv", "webm", "avi", "m4v", "flv", "wmv", "3gp"] as const;
export const METADATA_IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "avif", "bmp"] as const;
export const METADATA_VIDEO_EXTENSIONS = ["mp4", "mov", "webm", "mkv"] as const;

const PLAYABLE_AUDIO = new Set(["mp3", "m4a", "wav", "aac", "flac", "ogg", "opus"]);
const NEVER_AUDIO = new Set(["wma", "aif", "aiff"]);
const UNPLAYABLE_AUDIO_TYPES = new Set(["audio/x-ms-wma", "audio/aiff", "audio/x-aiff"]);

export function extensionOf(name: string): string {
  const base = name.split(/[/\\]/).pop() ?? "";
  const dot = base.lastIndexOf(".");
  return dot > 0 && dot < base.length - 1 ? base.slice(dot + 1).toLowerCase() : "";
}

const typeOf = (mime: string | undefined | null) => (mime ?? "").trim().toLowerCase();
const listed = (list: readonly string[], name: string) => (list as readonly string[]).includes(extensionOf(name));

export function isVideoByList(list: readonly string[], name: string, mime?: string | null): boolean {
  return typeOf(mime).startsWith("video/") || listed(list, name);
}

export function isImageByList(list: readonly string[], name: string, mime?: string | null): boolean {
  return typeOf(mime).startsWith("image/") || listed(list, name);
}

export const isDraftVideo = (name: string, mime?: string | null) => isVideoByList(DRAFT_VIDEO_EXTENSIONS, name, mime);
export const isDraftImage = (name: string, mime?: string | null) => !isDraftVideo(name, mime) && isImageByList(DRAFT_IMAGE_EXTENSIONS, name, mime);

export function isPlayableAudio(name: string, mime?: string | null): boolean {
  const ext = extensionOf(name);
  if (NEVER_AUDIO.has(ext)) return false;
  if (PLAYABLE_AUDIO.has(ext)) return true;
  const type = typeOf(mime);
  return type.startsWith("audio/") && !UNPLAYABLE_AUDIO_TYPES.has(type);
}

const MIME_BY_EXT: Record<string, string> = {
  png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", gif: "image/gif", webp: "image/webp", bmp: "image/bmp",
  heic: "image/heic", heif: "image/heif", avif: "image/avif", svg: "image/svg+xml", ico: "image/x-icon",
  mp4: "video/mp4", mov: "video/quicktime", webm: "video/webm", mkv: "video/x-matroska",
  mp3: "audio/mpeg", m4a: "audio/mp4", wav: "audio/wav", aac: "audio/aac", flac: "audio/flac", ogg: "audio/ogg", opus: "audio/opus",
  pdf: "application/pdf", txt: "text/plain", md: "text/markdown", json: "application/json", csv: "text/csv", html: "text/html",
  zip: "application/zip", doc: "application/msword", docx: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
  xls: "application/vnd.ms-excel", xlsx: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
  ppt: "application/vnd.ms-powerpoint", pptx: "application/vnd.openxmlformats-officedocument.presentationml.presentation",
};
// The first extension listed for a type names it (.jpg, not .jpeg).
const EXT_BY_MIME: Record<string, string> = {};
for (const [ext, mime] of Object.entries(MIME_BY_EXT)) EXT_BY_MIME[mime] ??= ext;

export const mimeFromName = (name: string): string => MIME_BY_EXT[extensionOf(name)] ?? "";
export const extensionFromMime = (mime: string | null | undefined): string => EXT_BY_MIME[typeOf(mime).split(";")[0]] ?? "";

// A type that says nothing about the file.
export function isUnknownMime(mime: string | null | undefined): boolean {
  const type = typeOf(mime);
  return type === "" || type === "application/octet-stream" || type === "image/*" || type === "*/*";
}

export type BadgeKind = "ppt" | "doc" | "pdf" | "xls" | "md" | "txt" | "code" | "zip" | "audio" | "other";
export type TypeGroup = "ppt" | "doc" | "pdf" | "xls" | "code" | "other";

const KIND_BY_EXT: Record<string, BadgeKind> = {};
const put = (kind: BadgeKind, exts: string) => exts.split(" ").forEach((e) => (KIND_BY_EXT[e] = kind));
put("ppt", "ppt pptx key odp");
put("doc", "doc docx pages odt rtf");
put("pdf", "pdf");
put("xls", "xls xlsx csv numbers ods tsv");
put("md", "md markdown");
put("txt", "txt log text");
put("code", "js ts tsx jsx py rb go rs java kt c h cpp hpp cc cs php swift sh bash zsh json yaml yml toml xml html css scss sql ini");
put("zip", "zip rar 7z tar gz tgz bz2 xz");

export function presentationKind(name: string, mime?: string | null): BadgeKind {
  const kind = KIND_BY_EXT[extensionOf(name)];
  if (kind) return kind;
  const type = typeOf(mime);
  if (type === "application/pdf") return "pdf";
  if (isPlayableAudio(name, mime) || type.startsWith("audio/")) return "audio";
  if (type === "text/markdown") return "md";
  if (type === "text/plain") return "txt";
  return "other";
}

const BADGES: Record<BadgeKind, { label: string; light: string; dark: string }> = {
  ppt: { label: "P", light: "#EA580C", dark: "#C2410C" },
  doc: { label: "W", light: "#2563EB", dark: "#1D4ED8" },
  pdf: { label: "PDF", light: "#DC2626", dark: "#B91C1C" },
  xls: { label: "X", light: "#16A34A", dark: "#15803D" },
  md: { label: "MD", light: "#3B82F6", dark: "#2563EB" },
  txt: { label: "T", light: "#64748B", dark: "#475569" },
  code: { label: "</>", light: "#0284C7", dark: "#0369A1" },
  zip: { label: "ZIP", light: "#9333EA", dark: "#7E22CE" },
  audio: { label: "♪", light: "#7C3AED", dark: "#6D28D9" },
  other: { label: "F", light: "#64748B", dark: "#475569" },
};

export function fileBadgeFor(name: string, mime: string | null | undefined, dark: boolean): { label: string; color: string } {
  const badge = BADGES[presentationKind(name, mime)];
  return { label: badge.label, color: dark ? badge.dark : badge.light };
}

export function fileTypeGroupFor(name: string, mime?: string | null): TypeGroup {
  const kind = presentationKind(name, mime);
  if (kind === "md" || kind === "txt" || kind === "code") return "code";
  if (kind === "ppt" || kind === "doc" || kind === "pdf" || kind === "xls") return kind;
  return "other";
}

// Text files a card can preview.
export function isTextPreviewable(name: string, mime?: string | null): boolean {
  const kind = presentationKind(name, mime);
  if (kind === "md" || kind === "txt" || kind === "code") return true;
  const type = typeOf(mime);
  return type.startsWith("text/") || type === "application/json";
}

export function formatFileSize(bytes: number | undefined): string {
  if (typeof bytes !== "number" || !Number.isFinite(bytes) || bytes < 0) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(1)} MB`;
}
