import { normalizeLocalRelPath } from "./paths";

// How the chat composer sends a file to a node on this machine, and how a
// reply's local files are named and shown. Pure rules; the native commands
// are in attachments.ts.

export const MAX_LOCAL_STAGE_BYTES = 209715200;
export const MAX_LOCAL_BINARY_READ_BYTES = 26214400;
export const LOCAL_STAGE_CHUNK_BYTES = 4194304;
// The Hub's upload limit of chat attachments.
export const MAX_UPLOAD_BYTES = 12 * 1024 * 1024;
export const LOCAL_OPEN_BLOCKED_MESSAGE = "为了安全，这类文件不能直接打开，可以在文件夹中查看";

// ---- capability ----------------------------------------------------------

export function isLocalAttachmentsCapableVersion(version: unknown): boolean {
  if (typeof version !== "string") return false;
  const text = version.trim().replace(/^v/, "").split("+")[0];
  const m = /^(\d+)\.(\d+)\.(\d+)(?:-([0-9A-Za-z.-]+))?$/.exec(text);
  if (!m) return false;
  const [major, minor, patch] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const pre = m[4];
  if (major !== 2) return major > 2;
  if (minor !== 5) return minor > 5;
  if (patch > 0) return true;
  if (pre === undefined) return true;
  const preview = /^preview\.(\d+)$/.exec(pre);
  return !!preview && Number(preview[1]) >= 247;
}

export interface NodeAttachmentFacts {
  capabilities?: { localAttachments?: boolean } | null;
  local_attachments_capable?: boolean | null;
  version?: string | null;
}

export function supportsLocalAttachments(node: NodeAttachmentFacts | null | undefined): boolean {
  if (!node) return false;
  return node.capabilities?.localAttachments === true || node.local_attachments_capable === true || isLocalAttachmentsCapableVersion(node.version);
}
export const nodeSupportsLocalAttachments = supportsLocalAttachments;

export type LocalSendMode = "hub_only" | "local_first" | "local_only_large" | "local_stage_with_hub_compat";

export function planLocalAttachmentSend(input: { desktop: boolean; local: boolean; nodeId?: string | null; size: number; capable: boolean }): {
  mode: LocalSendMode;
  limit: number;
} {
  if (!input.desktop || !input.local || !input.nodeId?.trim()) return { mode: "hub_only", limit: MAX_UPLOAD_BYTES };
  if (input.capable) return { mode: "local_first", limit: MAX_LOCAL_STAGE_BYTES };
  if (input.size > MAX_UPLOAD_BYTES) return { mode: "local_only_large", limit: MAX_LOCAL_STAGE_BYTES };
  return { mode: "local_stage_with_hub_compat", limit: MAX_LOCAL_STAGE_BYTES };
}

export const canUseLocalAttachmentForNode = (desktop: boolean, local: boolean, nodeId: string | null | undefined): boolean =>
  desktop && local && !!nodeId?.trim();

// ---- ids -----------------------------------------------------------------

const SYNTHETIC = /^local_[A-Za-z0-9_-]{8,58}$/;
export const isSyntheticLocalFileId = (id: unknown): boolean => typeof id === "string" && SYNTHETIC.test(id);

const randomHex = (n: number) => Array.from({ length: n }, () => Math.floor(Math.random() * 16).toString(16)).join("");

export function buildSyntheticLocalFileId(seed?: string | null): string {
  const hex = (seed ?? "").toLowerCase().replace(/[^0-9a-f]/g, "");
  if (hex.length >= 16) return `local_${hex.slice(0, 24)}`;
  return `local_${Date.now().toString(16)}${randomHex(8)}`;
}

function fnv1a32(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  return h;
}

// A reply file without a Hub id: local only, so never sent to the Hub.
export const derivedLocalFileId = (path: string): string => `local_${fnv1a32(path).toString(16).padStart(8, "0")}_${path.length}`;

// ---- task attachments ----------------------------------------------------

export interface StagedLocalFile {
  fileId?: string | null;
  name: string;
  mime: string;
  size: number;
  localRelPath?: string | null;
  localNodeId?: string | null;
  localOnly?: boolean;
}

export function buildTaskAttachment(file: StagedLocalFile): Record<string, unknown> {
  const out: Record<string, unknown> = { type: "file" };
  if (!file.localOnly && file.fileId) out.file_id = file.fileId;
  Object.assign(out, { name: file.name, mime: file.mime, size: file.size });
  if (file.localRelPath) out.local_rel_path = file.localRelPath;
  if (file.localOnly) out.local_only = true;
  if (file.localNodeId) out.local_node_id = file.localNodeId;
  return out;
}

const COMPAT_WORDS = /bad_attachments|attachment|file_id|size|too[ _]?large|max/i;

export function isLocalAttachmentCompatError(error: { status?: number; code?: string | null; message?: string | null } | null | undefined): boolean {
  if (!error) return false;
  const code = (error.code ?? "").trim();
  const message = error.message ?? "";
  if (code === "bad_attachments") return true;
  if (error.status === 400 && (!code || COMPAT_WORDS.test(code) || COMPAT_WORDS.test(message))) return true;
  if (/\bbad_attachments\b/.test(message)) return true;
  return /HTTP\s*400/i.test(message) && COMPAT_WORDS.test(message.replace(/HTTP\s*400/gi, ""));
}

export function buildLocalCompatRetryPayload(attachments: readonly StagedLocalFile[]): {
  attachments: Record<string, unknown>[];
  localFiles: StagedLocalFile[];
} | null {
  if (attachments.length === 0) return null;
  if (attachments.every((a) => a.fileId && !a.localOnly)) return null;
  const hub = attachments
    .filter((a) => a.fileId && !isSyntheticLocalFileId(a.fileId) && !a.localOnly)
    .map((a) => {
      const out: Record<string, unknown> = { type: "file", file_id: a.fileId };
      if (a.name) out.name = a.name;
      if (a.mime) out.mime = a.mime;
      if (typeof a.size === "number" && a.size <= MAX_UPLOAD_BYTES) out.size = a.size;
      return out;
    });
  return { attachments: hub, localFiles: attachments.filter((a) => a.localRelPath && a.localNodeId) };
}

// ---- opening -------------------------------------------------------------

const BUNDLE_EXTENSIONS = new Set(["app", "workflow", "action", "scptd", "bundle", "pkg", "mpkg", "prefpane", "kext", "plugin"]);
const BLOCKED_EXTENSIONS = new Set(
  (
    "command app workflow action scpt scptd applescript osascript pkg mpkg dmg tool terminal inetloc webloc macho dylib bundle prefpane kext plugin " +
    "exe msi msp msu bat cmd com scr pif ps1 psm1 psd1 ps1xml vbs vbe js jse wsf wsh msc lnk url hta cpl inf ins isp reg dll ocx sys drv scf sct shb shs chm " +
    "application gadget appref-ms diagcab settingcontent-ms library-ms sh bash zsh csh tcsh ksh fish dash desktop appimage run bin elf out so deb rpm flatpak " +
    "snap jar jnlp war ear py pyc pyo pyw rb pl pm php lua tcl awk sed mjs cjs ts tsx jsx"
  ).split(" "),
);

function extensionOf(segment: string): string {
  const cut = segment.replace(/[ .]+$/, "");
  const dot = cut.lastIndexOf(".");
  return dot > 0 && dot < cut.length - 1 ? cut.slice(dot + 1).toLowerCase() : "";
}

// Shapes the interface only: native decides again, by mode and content too.
export function isLocalOpenBlockedByName(path: string): boolean {
  const segments = path.split(/[/\\]/).filter((s) => s !== "" && s !== ".");
  if (segments.some((s) => BUNDLE_EXTENSIONS.has(extensionOf(s)))) return true;
  const last = segments[segments.length - 1];
  return last !== undefined && BLOCKED_EXTENSIONS.has(extensionOf(last));
}

export type LocalImageOpenAction =
  | { kind: "viewer"; key: string; name: string; uri: string; mime: string }
  | { kind: "system"; localRelPath: string; localNodeId: string }
  | { kind: "none" };

export function resolveLocalOnlyImageOpenAction(input: {
  key: string;
  name: string;
  mime: string;
  uri?: string | null;
  localRelPath?: string | null;
  localNodeId?: string | null;
}): LocalImageOpenAction {
  if (input.uri?.trim()) return { kind: "viewer", key: input.key, name: input.name, uri: input.uri, mime: input.mime };
  if (input.localRelPath && input.localNodeId) return { kind: "system", localRelPath: input.localRelPath, localNodeId: input.localNodeId };
  return { kind: "none" };
}

// ---- message hints -------------------------------------------------------

function sizeText(size: number): string {
  if (size >= 1048576) return `${(size / 1048576).toFixed(1)}MB`;
  return `${Math.max(1, Math.round(size / 1024))}KB`;
}

export function localAttachmentTextHint(name: string, mime: string | null | undefined, path: string, size?: number | null): string {
  const sized = typeof size === "number" && size > 0 ? ` · ${sizeText(size)}` : "";
  return `\n\n📎 附件 ${name}（${mime || "application/octet-stream"}${sized} · 本机直传）\n本机相对路径: ${path}`;
}

export function appendLocalRelPathHint(text: string, path: string | null | undefined): string {
  const clean = normalizeLocalRelPath(path);
  return clean ? `${text}\n本机相对路径: ${clean}` : text;
}
