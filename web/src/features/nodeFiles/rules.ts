// The project files browser's rules: which names are credentials or
// dependency folders, what a row does when opened, how a file is shown, and
// the texts of sizes, times and node errors. The native readers refuse
// secret paths again; these only shape what the page offers.
import { t } from "#/i18n/translate";
import { compareNodeVersion, unknownOperationText, versionSuffix, type NodeRequestResult } from "#/hub/nodeRequest";
import { isSafeEntryName } from "#/local/paths";
import "./texts";

export const FILES_MIN_HUB = "0.9.0-preview.59";
export const FILES_MIN_AGENT_NODE = "2.5.0-preview.88";
export const FILES_MIN_RAVO_FOR_CLAUDE_CODE = "2.3.0-preview.115";
export const SECRET_FILE_MESSAGE_KEY = "nodeFiles.secretFile";

export const SECRET_DIRS = new Set([".git", "codex-home", ".codex", ".grok", ".claude", ".ssh", ".gnupg", ".aws"]);
export const SKIPPED_DIRS = new Set(["node_modules"]);
export const SECRET_EXACT = new Set([
  "auth.json",
  "token.json",
  "tokens.json",
  ".token",
  "credentials",
  ".npmrc",
  ".netrc",
  ".pypirc",
  ".pgpass",
  ".git-credentials",
  "passwd",
]);
export const SAFE_ENV_TEMPLATES = new Set([".env.example", ".env.sample", ".env.template", ".envrc.example", ".envrc.sample", ".envrc.template"]);
export const CREDENTIAL_DATA_EXTS = new Set([
  ".env",
  ".json",
  ".yaml",
  ".yml",
  ".toml",
  ".ini",
  ".cfg",
  ".conf",
  ".properties",
  ".txt",
  ".csv",
  ".tsv",
  ".xml",
  ".bak",
  ".old",
  ".backup",
  ".orig",
  ".save",
  ".swp",
  ".swo",
]);
export const BACKUP_STRIP_EXTS = new Set([".bak", ".old", ".backup", ".orig", ".save"]);
const CREDENTIAL_WORDS = new Set(["secret", "credential", "token", "password", "passwd", "apikey", "privatekey", "privkey"].flatMap((w) => [w, `${w}s`]));
export const RAVO_PRIVATE_FILES = ["config.json", "secrets.env", "vault-grants.json", "local-ipc.json"];
const KEY_EXTS = [".pem", ".key", ".p12", ".pfx", ".jks", ".keystore"];
const STAGED = /^(?:[0-9a-f]{32}|[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})_(.+)$/;

export type HiddenReason = "secret" | "skipped";

const components = (path: string): string[] =>
  path
    .toLowerCase()
    .split(/[/\\]/)
    .filter((part) => part !== "" && part !== ".");

const extOf = (name: string): string => {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(dot) : "";
};

// An editor's backup or swap name as the name it stands for.
function unwrapBackup(name: string): string {
  let n = name;
  const hash = /^#(.+)#$/.exec(n);
  if (hash) n = hash[1];
  if (n.startsWith(".#")) n = n.slice(2);
  if (n.endsWith("~")) n = n.slice(0, -1);
  const swap = /^\.?(.+)\.sw[po]$/.exec(n);
  if (swap) n = swap[1];
  const ext = extOf(n);
  if (BACKUP_STRIP_EXTS.has(ext)) n = n.slice(0, -ext.length);
  return n;
}

function stemHasCredentialWord(name: string): boolean {
  const ext = extOf(name);
  if (ext && !CREDENTIAL_DATA_EXTS.has(ext)) return false;
  const stem = ext ? name.slice(0, -ext.length) : name;
  const words = stem.split(/[^a-z0-9]+/).filter(Boolean);
  if (words.some((w) => CREDENTIAL_WORDS.has(w))) return true;
  for (let i = 0; i + 1 < words.length; i++) {
    if (["api", "private", "priv"].includes(words[i]) && (words[i + 1] === "key" || words[i + 1] === "keys")) return true;
  }
  return false;
}

function nameIsSecret(raw: string, insideRavo: boolean): boolean {
  for (const name of new Set([raw, unwrapBackup(raw)])) {
    if (SAFE_ENV_TEMPLATES.has(name)) return false;
    if (name === ".env" || name.startsWith(".env.") || name.startsWith(".envrc") || name.endsWith(".env")) return true;
    if (SECRET_EXACT.has(name)) return true;
    if (name.endsWith(".secret") || name.endsWith(".secrets") || name.endsWith(".token")) return true;
    if (name.endsWith(".npmrc") || name.endsWith(".netrc")) return true;
    if (name.startsWith("id_")) return true;
    if (KEY_EXTS.some((ext) => name.endsWith(ext))) return true;
    if (insideRavo && RAVO_PRIVATE_FILES.some((f) => name.startsWith(f))) return true;
    if (stemHasCredentialWord(name)) return true;
  }
  return false;
}

export function secretReasonFor(path: string, workdir = ""): HiddenReason | null {
  const parts = components(path);
  if ([...components(workdir), ...parts].some((p) => SECRET_DIRS.has(p))) return "secret";
  let last = parts[parts.length - 1];
  if (last === undefined) return null;
  const parent = parts[parts.length - 2];
  if (parent === "local-attachments" && parts[parts.length - 3] === ".ravo") {
    const staged = STAGED.exec(last);
    if (staged) last = staged[1];
  }
  return nameIsSecret(last, parent === ".ravo") ? "secret" : null;
}

export function noDescendReasonFor(path: string, workdir = ""): HiddenReason | null {
  const secret = secretReasonFor(path, workdir);
  if (secret) return secret;
  return components(path).some((p) => SKIPPED_DIRS.has(p)) ? "skipped" : null;
}

// ---- listings and files --------------------------------------------------

export interface FileEntry {
  name: string;
  type: "dir" | "file" | "symlink" | "other";
  size?: number;
  mtime?: number;
  hidden_reason?: HiddenReason;
  no_descend?: boolean;
  link_type?: "dir" | "file" | null;
}
export interface Listing {
  path: string;
  entries: FileEntry[];
  truncated: boolean;
  total: number;
}
export interface NodeFile {
  path: string;
  name: string;
  kind: "text" | "binary" | "too_large" | "secret";
  size?: number;
  mtime?: number;
  content?: string;
}

const obj = (v: unknown): Record<string, unknown> | null => (typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null);
const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

export function parseListing(value: unknown): Listing | null {
  const doc = obj(typeof value === "string" ? safeJson(value) : value);
  if (!doc || !Array.isArray(doc.entries)) return null;
  const entries: FileEntry[] = [];
  for (const raw of doc.entries) {
    const e = obj(raw);
    if (!e || typeof e.name !== "string") continue;
    const type = e.type === "dir" || e.type === "file" || e.type === "symlink" ? e.type : "other";
    const hidden = e.hidden_reason === "secret" || e.hidden_reason === "skipped" ? e.hidden_reason : undefined;
    const entry: FileEntry = { name: e.name, type };
    if (!hidden && num(e.size) !== undefined) entry.size = num(e.size);
    if (num(e.mtime) !== undefined) entry.mtime = num(e.mtime);
    if (hidden) entry.hidden_reason = hidden;
    if (e.no_descend === true || hidden) entry.no_descend = true;
    if (type === "symlink") entry.link_type = e.link_type === "dir" || e.link_type === "file" ? e.link_type : null;
    entries.push(entry);
  }
  return { path: typeof doc.path === "string" ? doc.path : "", entries, truncated: doc.truncated === true, total: Math.max(num(doc.total) ?? 0, entries.length) };
}

export function parseNodeFile(value: unknown): NodeFile | null {
  const doc = obj(typeof value === "string" ? safeJson(value) : value);
  if (!doc || typeof doc.path !== "string") return null;
  const kind = doc.kind === "text" || doc.kind === "too_large" || doc.kind === "secret" ? doc.kind : "binary";
  const file: NodeFile = { path: doc.path, name: typeof doc.name === "string" && doc.name ? doc.name : lastPart(doc.path), kind };
  if (kind !== "secret" && num(doc.size) !== undefined) file.size = num(doc.size);
  if (num(doc.mtime) !== undefined) file.mtime = num(doc.mtime);
  if (kind === "text") file.content = typeof doc.content === "string" ? doc.content : "";
  return file;
}

function safeJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export type EntryAction = { kind: "descend" } | { kind: "open" } | { kind: "secret" } | { kind: "none"; reason: string };

export function entryAction(entry: FileEntry): EntryAction {
  if (!isSafeEntryName(entry.name)) return { kind: "none", reason: t("nodeFiles.badName") };
  const dirLike = entry.type === "dir" || (entry.type === "symlink" && entry.link_type === "dir");
  if (entry.hidden_reason === "secret") return dirLike ? { kind: "none", reason: t("nodeFiles.secretDir") } : { kind: "secret" };
  if (dirLike && (entry.hidden_reason === "skipped" || entry.no_descend)) return { kind: "none", reason: t("nodeFiles.skippedDir") };
  if (dirLike) return { kind: "descend" };
  if (entry.type === "symlink" && entry.link_type !== "file") return { kind: "none", reason: t("nodeFiles.badLink") };
  if (entry.type === "other") return { kind: "none", reason: t("nodeFiles.notRegular") };
  return { kind: "open" };
}

const MARKDOWN = new Set(["md", "markdown", "mdx", "mdc"]);
const CODE = new Set(
  "ts tsx js jsx mjs cjs mts cts json jsonc json5 py rs go java kt kts swift c h cc cpp hpp cs rb php sh bash zsh fish ps1 yml yaml toml ini cfg conf css scss less html htm xml svg sql lua dart vue svelte gradle proto graphql r scala".split(" "),
);
const CODE_NAMES = new Set(["dockerfile", "makefile", "justfile", "gemfile", "rakefile", "procfile", ".gitignore", ".dockerignore", ".editorconfig", ".prettierrc", ".eslintrc"]);

export type ViewerMode = "markdown" | "code" | "plain";

// SVG and HTML are code here: shown as their source, never drawn.
export function viewerModeFor(name: string): ViewerMode {
  const lower = name.toLowerCase();
  if (CODE_NAMES.has(lower)) return "code";
  const ext = extOf(lower).slice(1);
  if (MARKDOWN.has(ext)) return "markdown";
  return CODE.has(ext) ? "code" : "plain";
}

// Numbers for each line; a final line break opens no line of its own.
export function lineNumberGutter(content: string): number {
  if (content === "") return 0;
  const lines = content.split("\n").length;
  return content.endsWith("\n") ? lines - 1 : lines;
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB", "TB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  const shown = value < 10 ? value.toFixed(1).replace(/\.0$/, "") : String(Math.round(value));
  return `${shown} ${units[unit]}`;
}

// Below 1e12 a time is in seconds.
export const mtimeMs = (mtime: number): number => (mtime < 1e12 ? mtime * 1000 : mtime);

export function relativeTime(mtime: number, now: number): string {
  const at = mtimeMs(mtime);
  const seconds = Math.max(0, (now - at) / 1000);
  if (seconds < 60) return t("nodeFiles.justNow");
  if (seconds < 3600) return t("nodeFiles.minutesAgo", { n: Math.floor(seconds / 60) });
  if (seconds < 86400) return t("nodeFiles.hoursAgo", { n: Math.floor(seconds / 3600) });
  if (seconds < 30 * 86400) return t("nodeFiles.daysAgo", { n: Math.floor(seconds / 86400) });
  const d = new Date(at);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
}

export function fileNotice(file: NodeFile): string | null {
  const size = formatSize(file.size ?? 0);
  if (file.kind === "secret") return t(SECRET_FILE_MESSAGE_KEY);
  if (file.kind === "too_large") return t("nodeFiles.tooLarge", { size });
  if (file.kind === "binary") return t("nodeFiles.binary", { size });
  return file.content === "" ? t("nodeFiles.emptyFile") : null;
}

export function friendlyNodeError(error: unknown): string {
  const text = typeof error === "string" ? error.trim() : "";
  const lower = text.toLowerCase();
  if (!text) return t("nodeRequest.noReason");
  if (lower.includes("outside the work dir")) return t("nodeFiles.err.outside");
  if (lower.includes("not browsable") && lower.includes("secret")) return t("nodeFiles.secretDir");
  if (lower.includes("not browsable")) return t("nodeFiles.skippedDir");
  if (lower.startsWith("not found")) return t("nodeFiles.err.notFound");
  if (lower.includes("invalid path")) return t("nodeFiles.err.invalidPath");
  if (lower.includes("not a directory")) return t("nodeFiles.err.notDir");
  if (lower.includes("not a regular file")) return t("nodeFiles.notRegular");
  return text;
}

export function filesStatusMessage(result: NodeRequestResult): string | null {
  switch (result.status) {
    case "pending":
    case "in_progress":
      return t("nodeFiles.reading");
    case "done":
      return null;
    case "failed":
      return unknownOperationText(result.error) ?? t("nodeFiles.readFailed", { error: friendlyNodeError(result.error) });
    case "timeout":
      return t("nodeFiles.timeout");
    default:
      return t("nodeRequest.unknownStatus", { status: String(result.status ?? "") });
  }
}

export interface FilesSession {
  files_capable?: unknown;
  agent?: unknown;
  version?: unknown;
}

export type FilesSupport = { ok: true } | { ok: false; message: string };

export function filesSupport(session: (FilesSession & Record<string, unknown>) | null | undefined): FilesSupport {
  if (session?.files_capable === true) return { ok: true };
  if (!session || !Object.hasOwn(session, "files_capable")) return { ok: false, message: t("nodeFiles.oldHub") };
  const agent = typeof session.agent === "string" ? session.agent : "";
  const version = versionSuffix(session.version);
  if (agent.startsWith("agent-node:")) {
    const cmp = compareNodeVersion(session.version, FILES_MIN_AGENT_NODE);
    if (cmp !== null && cmp < 0) return { ok: false, message: t("nodeFiles.agentNodeTooOld", { version }) };
    if (cmp !== null) return { ok: false, message: t("nodeFiles.notReported", { version }) };
  }
  if (agent === "claude-code") return { ok: false, message: t("nodeFiles.claudeTooOld", { version }) };
  return { ok: false, message: t("nodeFiles.unsupported") };
}

// ---- paths ---------------------------------------------------------------

export const lastPart = (path: string): string => path.split("/").filter(Boolean).pop() ?? "";

export function parentPath(path: string): string {
  const parts = path.split("/").filter(Boolean);
  parts.pop();
  return parts.join("/");
}

export const childPath = (dir: string, name: string): string => (dir ? `${dir.replace(/\/+$/, "")}/${name}` : name);

export function pathCrumbs(path: string): Array<{ label: string; path: string }> {
  const crumbs = [{ label: t("nodeFiles.root"), path: "" }];
  let at = "";
  for (const part of path.split("/").filter(Boolean)) {
    at = childPath(at, part);
    crumbs.push({ label: part, path: at });
  }
  return crumbs;
}

// Every ancestor of a path, shallowest first (the root "" included).
export function ancestorsOf(path: string): string[] {
  const out = [""];
  let at = "";
  const parts = path.split("/").filter(Boolean);
  for (const part of parts.slice(0, -1)) {
    at = childPath(at, part);
    out.push(at);
  }
  return out;
}

// What a refresh fetches again: the root and every expanded directory whose
// ancestors are all expanded, shallowest first.
export function refreshOrder(expanded: ReadonlySet<string>): string[] {
  const reachable = [...expanded].filter((dir) => dir !== "" && ancestorsOf(dir).every((a) => a === "" || expanded.has(a)));
  reachable.sort((a, b) => a.split("/").length - b.split("/").length || a.localeCompare(b));
  return ["", ...reachable];
}
