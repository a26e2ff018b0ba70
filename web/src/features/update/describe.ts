// What the settings row and the prompt say about an update state. Pure:
// language and clock are arguments.
import { translate } from "#/i18n/translate";
import "./texts";
import type { UpdateSource, UpdateState } from "./updateState";
import { plainVersion } from "./version";

type Lang = "zh" | "en";
const lang = (en: boolean): Lang => (en ? "en" : "zh");
const text = (key: string, en: boolean, params?: Record<string, unknown>) => translate(key, params, lang(en));

export type RowTone = "danger" | "accent" | "muted";

export interface UpdateRowDescription {
  label: string;
  detail: string | null;
  tone: RowTone;
  busy: boolean;
  actionable: boolean;
}

export interface DescribeOptions {
  currentVersion: string | null;
  lastCheckedAt: number | null;
  now: number;
  en: boolean;
  // The version is on screen already (the row before sign-in).
  versionShown?: boolean;
}

const pad2 = (n: number) => String(n).padStart(2, "0");

export function checkTimeText(lastCheckedAt: number | null, now: number, en: boolean): string | null {
  if (lastCheckedAt === null) return null;
  const elapsed = Math.max(0, now - lastCheckedAt);
  if (elapsed < 60_000) return text("update.checked.justNow", en);
  if (elapsed < 3_600_000) return text("update.checked.minutes", en, { n: Math.floor(elapsed / 60_000) });
  const at = new Date(lastCheckedAt);
  return text("update.checked.at", en, { time: `${pad2(at.getHours())}:${pad2(at.getMinutes())}` });
}

export function sourceLabel(source: UpdateSource | null, en: boolean): string | null {
  return source ? text(`update.source.${source}`, en) : null;
}

export function describeUpdateRow(state: UpdateState, o: DescribeOptions): UpdateRowDescription {
  const checked = checkTimeText(o.lastCheckedAt, o.now, o.en);
  const row = (label: string, detail: string | null, tone: RowTone = "muted", busy = false, actionable = !busy) => ({
    label,
    detail,
    tone,
    busy,
    actionable,
  });
  switch (state.kind) {
    case "checking":
      return row(text("update.row.checking", o.en), null, "muted", true);
    case "up-to-date": {
      const base = text("update.row.upToDate", o.en);
      const version = o.currentVersion && !o.versionShown ? ` v${plainVersion(o.currentVersion)}` : "";
      return row(base + version, checked);
    }
    case "available": {
      const source = sourceLabel(state.source, o.en);
      const action = text("update.row.viewAndInstall", o.en);
      return row(
        text("update.row.available", o.en, { version: plainVersion(state.version) }),
        source ? `${source} · ${action}` : action,
        "accent",
      );
    }
    case "downloading": {
      const label = text("update.row.downloading", o.en, { version: plainVersion(state.version) });
      return row(state.percent === null ? label : `${label} ${state.percent}%`, sourceLabel(state.source, o.en), "accent", true);
    }
    case "error":
      return row(text("update.row.error", o.en, { reason: updateErrorReason(state.message, o.en) }), text("update.row.retry", o.en), "danger");
    case "unsupported":
      return row(text("update.row.unsupported", o.en), null, "muted", false, false);
    default:
      return row(text("update.row.check", o.en), checked);
  }
}

const REASONS: ReadonlyArray<readonly [RegExp, string]> = [
  [/signature|verify|minisign|pubkey|public key/i, "update.reason.signature"],
  [/404|not found/i, "update.reason.notFound"],
  [/(?<!\d)5\d\d(?!\d)/, "update.reason.server"],
  [/timed out|time out|timeout/i, "update.reason.timeout"],
  [/network|unreachable|dns|resolve|connect|offline|fetch|socket|tls|certificate/i, "update.reason.network"],
  [/json|parse|deserializ|invalid response|manifest|unexpected token/i, "update.reason.manifest"],
  [/permission|not allowed|denied/i, "update.reason.permission"],
];

// The short reason of a failed check or install; first match wins.
export function updateErrorReason(message: string, en: boolean): string {
  if (!message) return text("update.reason.unknown", en);
  for (const [pattern, key] of REASONS) if (pattern.test(message)) return text(key, en);
  const points = [...message];
  return points.length > 60 ? `${points.slice(0, 57).join("")}…` : message;
}

export interface DownloadEstimate {
  etaSeconds: number | null;
  speedBps: number | null;
}

// Speed once more than 250 ms passed and bytes arrived; the remaining time
// only with a known total.
export function downloadEta(downloaded: number, total: number | null, startedAt: number, now: number): DownloadEstimate {
  const elapsed = now - startedAt;
  if (elapsed <= 250 || downloaded <= 0) return { etaSeconds: null, speedBps: null };
  const speedBps = downloaded / (elapsed / 1000);
  const etaSeconds = total === null ? null : Math.ceil(Math.max(0, total - downloaded) / speedBps);
  return { etaSeconds, speedBps };
}

export function etaText(seconds: number, en: boolean): string {
  if (seconds < 1) return text("update.eta.underSecond", en);
  if (seconds < 60) return text("update.eta.seconds", en, { n: seconds });
  const m = Math.floor(seconds / 60);
  const s = seconds % 60;
  return s === 0 ? text("update.eta.minutes", en, { m }) : text("update.eta.minutesSeconds", en, { m, s });
}

const mb = (bytes: number) => (bytes / 1048576).toFixed(1);

export function bytesText(downloaded: number, total: number | null): string {
  return total === null ? `${mb(downloaded)} MB` : `${mb(downloaded)} / ${mb(total)} MB`;
}

// The release date as the local calendar's YYYY-MM-DD; empty when unknown.
export function localDateLabel(date: string | null | undefined): string {
  if (!date || !date.trim()) return "";
  const ms = Date.parse(date);
  if (!Number.isFinite(ms)) return "";
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}
