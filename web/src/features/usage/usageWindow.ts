// The 24-hour and 7-day usage windows the agent lists show beside a node,
// and the badge built from them. Unlike the ranking, a window's total leaves
// cache reads out, and numeric strings are accepted here.

export interface TokenWindow {
  input: number;
  output: number;
  cache: number;
  turns: number;
  models: number;
  costUsd: number;
  firstHour?: string;
  lastHour?: string;
}

const count = (v: unknown): number => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : Number.NaN;
  return Number.isFinite(n) && n > 0 ? Math.round(n) : 0;
};

// None when every count and the cost are zero.
export function normalizeTokenWindow(raw: unknown): TokenWindow | null {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return null;
  const r = raw as Record<string, unknown>;
  const costRaw = typeof r.cost_usd === "number" ? r.cost_usd : typeof r.cost_usd === "string" ? Number(r.cost_usd) : 0;
  const costUsd = Number.isFinite(costRaw) && costRaw > 0 ? Math.round(costRaw * 1e6) / 1e6 : 0;
  const w: TokenWindow = {
    input: count(r.input_tokens),
    output: count(r.output_tokens),
    cache: count(r.cache_read_tokens),
    turns: count(r.turns),
    models: count(r.models),
    costUsd,
  };
  if (typeof r.first_hour === "string") w.firstHour = r.first_hour;
  if (typeof r.last_hour === "string") w.lastHour = r.last_hour;
  if (w.input + w.output + w.cache + w.turns + w.models === 0 && w.costUsd === 0) return null;
  return w;
}

export const windowTotal = (w: TokenWindow): number => w.input + w.output;

export interface UsageBadge {
  text: string;
  compact: string;
  tooltip: string;
}

export interface UsageBadgeLabels {
  title: string;
  cache: string;
}

// None while the session carries a valid quota snapshot of its own, or
// when both windows are empty. The labels come translated from the screen.
export function formatTokenUsageBadge(h24: TokenWindow | null, d7: TokenWindow | null, format: (v: number) => string, labels: UsageBadgeLabels, hasQuota = false): UsageBadge | null {
  if (hasQuota || (!h24 && !d7)) return null;
  const parts: string[] = [];
  if (h24) parts.push(`24h ${format(windowTotal(h24))}`);
  if (d7) parts.push(`7d ${format(windowTotal(d7))}`);
  const main = d7 ?? h24!;
  const tips = [labels.title, ...parts];
  if (main.cache > 0) tips.push(`${labels.cache} ${format(main.cache)}`);
  return { text: parts.join(" · "), compact: d7 ? parts[parts.length - 1] : parts[0], tooltip: tips.join(" · ") };
}
