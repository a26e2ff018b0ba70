// The Grok catalogue and quota as a node reports them. The node's text is
// checked strictly: ids end up in commands and quota numbers in the screens.
const MODEL_ID = /^[A-Za-z0-9][A-Za-z0-9._:/@+-]{0,199}$/;
const WEB_ADDRESS = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;
const EFFORT = /^[a-z][a-z0-9_-]{0,31}$/;
const MAX_ENTRIES = 200;
const MAX_EFFORT_ENTRY = 400;
const MAX_EFFORTS = 16;
const MAX_CONTEXT = 100000000;
const ISO_TEXT = /^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:\.(\d+))?(Z|[+-]\d{2}:?\d{2})?$/i;
const EARLIEST = Date.UTC(2020, 0, 1);
const LATEST = Date.UTC(2100, 0, 1);
const STATUSES = ["ok", "exhausted", "unknown"];
const SOURCES = ["acp_error_402", "acp_billing", "acp_notification", "cli_usage", "turn_ok"];
const DETAIL_CODE = "http_402_balance_exhausted";
const CYCLES: Record<string, "weekly" | "monthly"> = {
  weekly: "weekly",
  monthly: "monthly",
  usage_period_type_weekly: "weekly",
  usage_period_type_monthly: "monthly",
};

export const isGrokModelId = (v: unknown): v is string => typeof v === "string" && MODEL_ID.test(v) && !WEB_ADDRESS.test(v);

export function parseGrokModels(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out = new Set<string>();
  for (const raw of value) {
    if (out.size >= MAX_ENTRIES) break;
    const id = typeof raw === "string" ? raw.trim() : "";
    if (isGrokModelId(id)) out.add(id);
  }
  return [...out];
}

export function parseGrokModelEfforts(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of value) {
    if (out.length >= MAX_ENTRIES) break;
    if (typeof raw !== "string" || raw.length > MAX_EFFORT_ENTRY) continue;
    const at = raw.indexOf("=");
    if (at < 0) continue;
    const model = raw.slice(0, at).trim();
    const efforts = raw.slice(at + 1).split(",").map((e) => e.trim());
    if (!isGrokModelId(model) || seen.has(model)) continue;
    if (efforts.length < 1 || efforts.length > MAX_EFFORTS || !efforts.every((e) => EFFORT.test(e))) continue;
    seen.add(model);
    out.push(`${model}=${[...new Set(efforts)].join(",")}`);
  }
  return out;
}

// Either a map of model id → size or "id=size" entries; the result is a map.
export function parseGrokModelContexts(value: unknown): Record<string, number> {
  const pairs: Array<[string, unknown]> = Array.isArray(value)
    ? value.flatMap((e) => (typeof e === "string" && e.includes("=") ? [[e.slice(0, e.indexOf("=")), e.slice(e.indexOf("=") + 1)] as [string, unknown]] : []))
    : typeof value === "object" && value !== null
      ? Object.entries(value)
      : [];
  const out: Record<string, number> = {};
  let n = 0;
  for (const [rawId, rawSize] of pairs) {
    if (n >= MAX_ENTRIES) break;
    const id = rawId.trim();
    const number = typeof rawSize === "number" ? rawSize : typeof rawSize === "string" && rawSize.trim() ? Number(rawSize) : NaN;
    const size = Math.round(number);
    if (!isGrokModelId(id) || Object.hasOwn(out, id) || !Number.isFinite(size) || size < 1 || size > MAX_CONTEXT) continue;
    out[id] = size;
    n++;
  }
  return out;
}

// Strict ISO first, so every engine parses it the same way.
export function isoTimeMs(value: unknown): number | null {
  if (typeof value !== "string" || value.length > 64) return null;
  const m = ISO_TEXT.exec(value.trim());
  if (!m) return null;
  const fraction = m[3] ? "." + m[3].slice(0, 3).padEnd(3, "0") : "";
  const time = m[2].length === 5 ? `${m[2]}:00` : m[2];
  const zone = !m[4] ? "Z" : m[4].toUpperCase() === "Z" ? "Z" : m[4].includes(":") ? m[4] : `${m[4].slice(0, 3)}:${m[4].slice(3)}`;
  const ms = Date.parse(`${m[1]}T${time}${fraction}${zone}`);
  return Number.isNaN(ms) ? null : ms;
}

export interface GrokQuotaSnapshot {
  status: "ok" | "exhausted" | "unknown";
  observed_at: string;
  source: string;
  balance_exhausted: boolean;
  remaining_pct?: number;
  used_pct?: number;
  remaining_usd?: number;
  limit_usd?: number;
  resets_at?: string | null;
  detail_code?: string;
  billing_cycle?: "weekly" | "monthly";
}

const round = (v: number, digits: number) => Math.round(v * 10 ** digits) / 10 ** digits;
const inRange = (v: unknown, max: number): v is number => typeof v === "number" && Number.isFinite(v) && v >= 0 && v <= max;

export function parseGrokQuotaSnapshot(value: unknown): GrokQuotaSnapshot | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const q = value as Record<string, unknown>;
  if (!STATUSES.includes(q.status as string) || !SOURCES.includes(q.source as string)) return null;
  const status = q.status as GrokQuotaSnapshot["status"];
  const observed = isoTimeMs(q.observed_at);
  if (observed === null || observed < EARLIEST || observed > LATEST) return null;
  if (typeof q.balance_exhausted !== "boolean") return null;
  if ((status === "exhausted" && !q.balance_exhausted) || (status === "ok" && q.balance_exhausted)) return null;
  const out: GrokQuotaSnapshot = {
    status,
    observed_at: new Date(observed).toISOString(),
    source: q.source as string,
    balance_exhausted: q.balance_exhausted,
  };
  const hasRemaining = q.remaining_pct !== undefined && q.remaining_pct !== null;
  const hasUsed = q.used_pct !== undefined && q.used_pct !== null;
  if ((hasRemaining && !inRange(q.remaining_pct, 100)) || (hasUsed && !inRange(q.used_pct, 100))) return null;
  if (hasRemaining && hasUsed && Math.abs((q.remaining_pct as number) + (q.used_pct as number) - 100) > 1.5) return null;
  if (hasRemaining || hasUsed) {
    const remaining = hasRemaining ? (q.remaining_pct as number) : 100 - (q.used_pct as number);
    const used = hasUsed ? (q.used_pct as number) : 100 - (q.remaining_pct as number);
    out.remaining_pct = round(remaining, 1);
    out.used_pct = round(used, 1);
  }
  for (const key of ["remaining_usd", "limit_usd"] as const) {
    if (q[key] === undefined || q[key] === null) continue;
    if (!inRange(q[key], 1e9)) return null;
    out[key] = round(q[key] as number, 6);
  }
  if (out.remaining_usd !== undefined && out.limit_usd !== undefined && out.remaining_usd > 1.001 * out.limit_usd) return null;
  if (q.resets_at !== undefined) {
    if (q.resets_at === null) out.resets_at = null;
    else {
      const resets = isoTimeMs(q.resets_at);
      if (resets === null) return null;
      out.resets_at = new Date(resets).toISOString();
    }
  }
  if (q.detail_code === DETAIL_CODE) out.detail_code = DETAIL_CODE;
  if (typeof q.billing_cycle === "string" && Object.hasOwn(CYCLES, q.billing_cycle)) out.billing_cycle = CYCLES[q.billing_cycle];
  if (status === "unknown" && !out.balance_exhausted) {
    const metric = out.remaining_pct !== undefined || out.remaining_usd !== undefined || out.limit_usd !== undefined;
    if (!metric && !out.resets_at && !out.detail_code) return null;
  }
  return out;
}
