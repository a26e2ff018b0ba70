// The node logs view's rules: which lines are shown and how, how a follow
// pass or an older page joins what is shown, what to ask the node for, and
// the name a saved copy gets.
import type { NodeLogLevel, NodeLogLine, NodeLogTail } from "#/local/logs";
import { t } from "#/i18n/translate";
import { unknownOperationText, type NodeRequestResult } from "#/hub/nodeRequest";
import "./texts";

export const LOGS_LINES = 150;
export const LOGS_MORE_STEP = 300;
export const LOGS_NODE_MAX = 2000;
export const LOGS_KEEP_MAX = 2000;
export const LOGS_LOCAL_KEEP_MAX = 20000;
export const LOGS_FOLLOW_MS = 5000;
export const LOGS_CONCISE_MAX = 200;
export const LOGS_GREP_MAX = 200;
export const LOGS_SEARCH_DEBOUNCE_MS = 400;
export const LOGS_NOTICE_MS = 2500;

export type LevelChip = "all" | "info" | "warn" | "error";
export const LOG_LEVEL_CHIPS: ReadonlyArray<{ key: LevelChip; label: string }> = [
  { key: "all", label: "nodeLogs.level.all" },
  { key: "info", label: "nodeLogs.level.info" },
  { key: "warn", label: "nodeLogs.level.warn" },
  { key: "error", label: "nodeLogs.level.error" },
];

const cutCodePoints = (text: string, max: number): string => Array.from(text).slice(0, max).join("");

const HEADER = /^\[(\d{1,2}:\d{1,2}:\d{1,2}(?:\.\d+)?)\]\s*(?:\[?(DEBUG|INFO|WARNING|WARN|ERROR)\]?\s*)?(?:\[[^\]]{1,40}\]\s*)?/;

// One line as the concise view shows it: the bracketed header reduced to
// its time, only the first line, at most 200 characters.
export function conciseText(text: string): string {
  const [first, ...rest] = text.split("\n");
  const m = HEADER.exec(first);
  let line = m ? `${m[1]} ${first.slice(m[0].length)}`.trimEnd() : first;
  if (rest.some((l) => l.trim() !== "")) line += " …";
  const points = Array.from(line);
  return points.length > LOGS_CONCISE_MAX ? `${points.slice(0, LOGS_CONCISE_MAX).join("")}…` : line;
}

// Newest first; debug lines only in the detail view; the level chip keeps
// a line of that level (the reader filters too, this keeps a follow honest).
export function visibleLines(lines: readonly NodeLogLine[], options: { detail: boolean; level: LevelChip }): NodeLogLine[] {
  const out: NodeLogLine[] = [];
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i];
    if (line.level === "debug" && !options.detail) continue;
    if (options.level !== "all" && line.level !== options.level) continue;
    out.push(line);
  }
  return out;
}

export const lineTone = (level: NodeLogLevel | null): "error" | "warn" | "normal" => (level === "error" ? "error" : level === "warn" ? "warn" : "normal");

// New keys appended in order, then only the newest `max` kept.
export function mergeFollow(current: readonly NodeLogLine[], incoming: readonly NodeLogLine[], max: number): NodeLogLine[] {
  const seen = new Set(current.map((l) => l.key));
  const fresh = incoming.filter((l) => {
    if (seen.has(l.key)) return false;
    seen.add(l.key);
    return true;
  });
  if (fresh.length === 0) return current as NodeLogLine[];
  const all = [...current, ...fresh];
  return all.length > max ? all.slice(all.length - max) : all;
}

// A larger remote tail joined to what is shown: the lines it adds go before
// the known ones, and the known newest lines stay even when the larger
// tail, read a moment later, no longer reaches them.
export function mergeOlder(current: readonly NodeLogLine[], larger: readonly NodeLogLine[]): NodeLogLine[] {
  const known = new Set(current.map((l) => l.key));
  const firstKnown = larger.findIndex((l) => known.has(l.key));
  const older = (firstKnown < 0 ? larger : larger.slice(0, firstKnown)).filter((l) => !known.has(l.key));
  return [...older, ...current];
}

// How many lines the next larger remote tail asks for; null offers none.
export function moreLinesCount(shown: number, matched: number): number | null {
  if (shown >= LOGS_NODE_MAX || shown >= matched) return null;
  return Math.min(shown + LOGS_MORE_STEP, LOGS_NODE_MAX);
}

export function logsQuery(input: { lines?: number; level: LevelChip; search: string; sinceTs?: number | null }): Record<string, unknown> {
  const query: Record<string, unknown> = { lines: input.lines ?? LOGS_LINES };
  if (input.level !== "all") query.level = input.level;
  const grep = cutCodePoints(input.search.trim(), LOGS_GREP_MAX);
  if (grep) query.grep = grep;
  if (typeof input.sinceTs === "number" && input.sinceTs > 0) query.since_ts = input.sinceTs;
  return query;
}

export function logsEnqueueError(code: string | undefined, fallback?: string): string {
  switch (code) {
    case "logs_permission_denied":
      return t("nodeLogs.err.permission");
    case "node_token_cannot_read_logs":
      return t("nodeLogs.err.nodeToken");
    case "logs_target_not_found":
      return t("nodeLogs.oldNode");
    case "cross_network_node":
      return t("nodeLogs.err.crossNetwork");
    case "node_not_found":
      return t("nodeLogs.err.notFound");
    default:
      return code || fallback || t("nodeLogs.err.failed");
  }
}

export function logsStatusMessage(result: NodeRequestResult): string | null {
  switch (result.status) {
    case "done":
      return null;
    case "failed":
      return unknownOperationText(result.error) ?? t("nodeLogs.status.failed", { error: result.error || t("nodeLogs.status.unknownReason") });
    case "timeout":
      return t("nodeLogs.status.timeout");
    case "pending":
    case "in_progress":
      return t("nodeLogs.status.pending");
    default:
      return t("nodeLogs.status.unknown", { status: String(result.status ?? "") });
  }
}

export function logsEmptyMessage(tail: { files: readonly string[] }, level: LevelChip, search: string): string {
  if (tail.files.length === 0) return t("nodeLogs.empty.noFiles");
  if (level !== "all" || search.trim() !== "") return t("nodeLogs.empty.noMatch");
  return t("nodeLogs.empty.empty");
}

export interface LogsSession {
  logs_capable?: unknown;
  agent?: unknown;
}

export type LogsSupport = { ok: true } | { ok: false; message: string };

// Whether the Hub can relay a tail to this node.
export function logsSupport(session: (LogsSession & Record<string, unknown>) | null | undefined): LogsSupport {
  if (session && session.logs_capable === true) return { ok: true };
  if (!session || !Object.hasOwn(session, "logs_capable")) return { ok: false, message: t("nodeLogs.oldHub") };
  const agent = typeof session.agent === "string" ? session.agent : "";
  if (agent === "claude-code") return { ok: false, message: t("nodeLogs.claudeCode") };
  return { ok: false, message: t("nodeLogs.oldNode") };
}

// A remote tail's content: the node's JSON text, null when unreadable.
export function parseLogsTail(content: unknown, parseLine: (v: unknown) => NodeLogLine): NodeLogTail | null {
  let doc: unknown = content;
  if (typeof content === "string") {
    try {
      doc = JSON.parse(content);
    } catch {
      return null;
    }
  }
  if (typeof doc !== "object" || doc === null || !Array.isArray((doc as { lines?: unknown }).lines)) return null;
  const d = doc as Record<string, unknown>;
  const lines = (d.lines as unknown[]).map(parseLine);
  const files = Array.isArray(d.files) ? d.files.filter((f): f is string => typeof f === "string") : [];
  return {
    files,
    lines,
    truncated: d.truncated === true,
    matched: typeof d.matched === "number" && Number.isFinite(d.matched) ? d.matched : lines.length,
    now_ts: typeof d.now_ts === "number" && Number.isFinite(d.now_ts) ? d.now_ts : null,
  };
}

// The lines' texts joined for the clipboard or a file; empty when none.
export function linesAsText(lines: readonly NodeLogLine[]): string {
  return lines.length === 0 ? "" : `${lines.map((l) => l.text).join("\n")}\n`;
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

// Every run of path-hostile punctuation, whitespace, hyphens and control
// characters becomes one "_".
// eslint-disable-next-line no-control-regex -- control characters are among what a file name may not hold
const UNSAFE = /[\\/:*?"<>|\s\-\u0000-\u001f\u007f]+/g;

export function exportFileName(alias: string, now: Date): string {
  const cleaned = cutCodePoints(alias.replace(UNSAFE, "_").replace(/^\.+/, ""), 60) || "node";
  const date = `${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}`;
  const time = `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}`;
  return `${cleaned}-${date}-${time}.log`;
}

// A saved path as the notice shows it: "…/" and its last two parts.
export function shortSavedPath(path: string): string {
  const parts = path.split(/[/\\]/).filter(Boolean);
  return parts.length <= 2 ? path : `…/${parts.slice(-2).join("/")}`;
}

// The timestamp a remote follow pass asks from: the newest line's, else
// the node's last clock.
export function followSince(lines: readonly NodeLogLine[], nowTs: number | null): number | null {
  let newest: number | null = null;
  for (const line of lines) if (line.ts !== null && (newest === null || line.ts > newest)) newest = line.ts;
  return newest ?? nowTs;
}
