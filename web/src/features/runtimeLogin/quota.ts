// Runtime quotas as nodes report them: the Codex windows and credits, and
// the Antigravity buckets. A snapshot that contradicts itself is dropped
// rather than shown as a wrong number.
import type { GrokQuotaSnapshot } from "#/hub/nodes/grok";
import { maskAccount } from "./account";

export const CODEX_FIVE_HOUR_MINUTES = 300;
export const CODEX_WEEKLY_MINUTES = 10080;
export const CODEX_OFFICIAL_LOW_QUOTA_THRESHOLD_PCT = 10;
export const DESKTOP_CODEX_QUOTA_FULL_MIN_WIDTH = 740;
export const DESKTOP_CODEX_QUOTA_COMPACT_MIN_WIDTH = 620;
const MAX_TIMER_MS = 2 ** 31 - 1;
const CODEX_PLANS = ["plus", "pro", "team", "enterprise", "business", "edu", "free", "go"];

export interface CodexWindow {
  kind: "5h" | "weekly";
  remainingPct: number;
  resetsAt: number | null;
}

export interface CodexQuota {
  windows: CodexWindow[];
  credits: { unlimited: boolean; balance: number | null } | null;
  plan: string | null;
  observedAt: number;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const pct = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) && v >= 0 && v <= 100 ? v : null);
const time = (v: unknown): number | null => {
  if (typeof v === "number" && Number.isFinite(v) && v > 0) return v < 1e12 ? v * 1000 : v;
  if (typeof v === "string" && v) {
    const ms = Date.parse(v);
    return Number.isFinite(ms) ? ms : null;
  }
  return null;
};

function codexWindow(raw: unknown, observedAt: number): CodexWindow | null | "invalid" {
  if (!isRecord(raw)) return null;
  const kind = raw.window_minutes === CODEX_FIVE_HOUR_MINUTES ? "5h" : raw.window_minutes === CODEX_WEEKLY_MINUTES ? "weekly" : null;
  if (!kind) return null;
  const used = pct(raw.used_pct);
  const remaining = pct(raw.remaining_pct);
  if (used === null && remaining === null) return null;
  if (used !== null && remaining !== null && Math.abs(used + remaining - 100) > 1.5) return "invalid";
  const resetsAt = time(raw.resets_at);
  // A window that reset after the node looked says nothing about today.
  if (resetsAt !== null && resetsAt <= observedAt) return null;
  return { kind, remainingPct: remaining ?? 100 - (used as number), resetsAt };
}

export function parseCodexQuotaSnapshot(raw: unknown): CodexQuota | null {
  if (!isRecord(raw)) return null;
  const observedAt = time(raw.observed_at);
  if (observedAt === null) return null;
  const windows: CodexWindow[] = [];
  for (const entry of Array.isArray(raw.windows) ? raw.windows : [raw.primary, raw.secondary]) {
    const w = codexWindow(entry, observedAt);
    if (w === "invalid") return null;
    if (w && !windows.some((x) => x.kind === w.kind)) windows.push(w);
  }
  windows.sort((a, b) => (a.kind === b.kind ? 0 : a.kind === "5h" ? -1 : 1));
  let credits: CodexQuota["credits"] = null;
  if (isRecord(raw.credits)) {
    const balance = typeof raw.credits.balance === "number" && Number.isFinite(raw.credits.balance) ? raw.credits.balance : null;
    credits = { unlimited: raw.credits.unlimited === true, balance };
  }
  const plan = typeof raw.plan === "string" && CODEX_PLANS.includes(raw.plan.toLowerCase()) ? raw.plan.toLowerCase() : null;
  return { windows, credits, plan, observedAt };
}

export const pickFresherCodexQuota = (a: CodexQuota | null, b: CodexQuota | null): CodexQuota | null => (!a ? b : !b ? a : b.observedAt > a.observedAt ? b : a);

export function formatCodexRemainingPct(remaining: number): string {
  if (remaining > 0 && remaining < 1) return "<1%";
  return `${Math.round(remaining)}%`;
}

export const formatCodexPlanLabel = (plan: string | null): string => (plan ? plan[0].toUpperCase() + plan.slice(1) : "");

export type Translate = (key: string, params?: Record<string, unknown>) => string;

export function formatCodexCreditsValue(credits: CodexQuota["credits"], t: Translate): string | null {
  if (!credits) return null;
  if (credits.unlimited) return t("runtimeLogin.quota.unlimited");
  return credits.balance === null ? null : t("runtimeLogin.quota.balance", { balance: credits.balance });
}

export interface CodexQuotaView {
  labels: Array<{ kind: CodexWindow["kind"]; text: string; exhausted: boolean; low: boolean }>;
  credits: string | null;
  plan: string;
}

// No quota for a node that must sign in again: the numbers would be an old account's.
export function buildCodexQuotaViewModel(q: CodexQuota | null, loginState: unknown, t: Translate): CodexQuotaView | null {
  if (!q || loginState === "needs_login" || loginState === "expired") return null;
  return {
    labels: q.windows.map((w) => ({
      kind: w.kind,
      text: t(w.kind === "5h" ? "runtimeLogin.quota.fiveHour" : "runtimeLogin.quota.weekly", { pct: formatCodexRemainingPct(w.remainingPct) }),
      exhausted: w.remainingPct <= 0,
      low: w.remainingPct < CODEX_OFFICIAL_LOW_QUOTA_THRESHOLD_PCT,
    })),
    credits: formatCodexCreditsValue(q.credits, t),
    plan: formatCodexPlanLabel(q.plan),
  };
}

// The earliest future reset + 50 ms; longer delays than a timer can hold are
// cut, or the browser would fire at once and loop the refresh.
export function nextCodexQuotaResetDelayMs(q: CodexQuota | null, now: number): number | null {
  const future = (q?.windows ?? []).map((w) => w.resetsAt).filter((r): r is number => r !== null && r > now);
  if (future.length === 0) return null;
  return Math.min(MAX_TIMER_MS, Math.max(50, Math.min(...future) - now + 50));
}

// The windows that have passed their reset by now, as one key ("5h:" and
// "w:" + the reset time, joined by "|"); null while none has.
export function inspectCodexQuotaDue(q: CodexQuota | null, now: number): string | null {
  const due = (q?.windows ?? []).filter((w) => w.resetsAt !== null && w.resetsAt <= now).map((w) => `${w.kind === "5h" ? "5h" : "w"}:${w.resetsAt}`);
  return due.length ? due.join("|") : null;
}

// Each due key asks the node once in this window: a node that has not
// refreshed its quota yet is not asked again on every tick.
const askedDueKeys = new Set<string>();
export function claimCodexQuotaDue(nodeId: string, key: string): boolean {
  const scoped = `${nodeId}\u0000${key}`;
  if (askedDueKeys.has(scoped)) return false;
  askedDueKeys.add(scoped);
  return true;
}

export const CODEX_QUOTA_RECHECK_MS = 60000;

// ---- Antigravity -------------------------------------------------------------

export interface AgyBucket {
  id: string;
  window: "weekly" | "5h";
  remainingPct: number;
  resetAt: number | null;
}

export interface AgyQuota {
  status: "ok" | "needs_login" | "unavailable";
  observedAt: number;
  account: string | null;
  groups: Array<{ name: string; buckets: AgyBucket[] }>;
  activeGroup: string | null;
  weeklyPct: number | null;
  weeklyResetAt: number | null;
  fiveHourPct: number | null;
  fiveHourResetAt: number | null;
}

const clampPct = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? Math.min(100, Math.max(0, v)) : null);

function agyBucket(raw: unknown): AgyBucket | null {
  if (!isRecord(raw) || typeof raw.id !== "string" || (raw.window !== "weekly" && raw.window !== "5h")) return null;
  let remaining = clampPct(raw.remaining_pct);
  if (remaining === null && typeof raw.remaining_fraction === "number" && raw.remaining_fraction >= 0 && raw.remaining_fraction <= 1) remaining = raw.remaining_fraction * 100;
  if (remaining === null) return null;
  return { id: raw.id, window: raw.window, remainingPct: remaining, resetAt: time(raw.reset_at) };
}

export function parseAgyQuotaSnapshot(raw: unknown): AgyQuota | null {
  if (!isRecord(raw) || (raw.status !== "ok" && raw.status !== "needs_login" && raw.status !== "unavailable")) return null;
  const observed = typeof raw.observed_at === "string" && /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}/.test(raw.observed_at) ? Date.parse(raw.observed_at) : NaN;
  if (!(observed > 86400000)) return null;
  const base: AgyQuota = { status: raw.status, observedAt: observed, account: null, groups: [], activeGroup: null, weeklyPct: null, weeklyResetAt: null, fiveHourPct: null, fiveHourResetAt: null };
  if (raw.status !== "ok") return base;
  const groups = (Array.isArray(raw.groups) ? raw.groups : [])
    .map((g) => (isRecord(g) && typeof g.name === "string" ? { name: g.name, buckets: (Array.isArray(g.buckets) ? g.buckets : []).map(agyBucket).filter((b): b is AgyBucket => b !== null) } : null))
    .filter((g): g is AgyQuota["groups"][number] => g !== null && g.buckets.length > 0);
  return {
    ...base,
    account: maskAccount(raw.account, "agy"),
    groups,
    activeGroup: typeof raw.active_group === "string" ? raw.active_group : null,
    weeklyPct: clampPct(raw.weekly_remaining_pct),
    weeklyResetAt: time(raw.weekly_reset_at),
    fiveHourPct: clampPct(raw.five_hour_remaining_pct),
    fiveHourResetAt: time(raw.five_hour_reset_at),
  };
}

export type QuotaTone = "critical" | "warning" | "healthy";
export const agyQuotaTone = (pctLeft: number): QuotaTone => (pctLeft <= 5 ? "critical" : pctLeft <= 20 ? "warning" : "healthy");

export function formatAgyQuotaReset(resetAt: number | null, now: number, t: Translate): string {
  if (resetAt === null) return t("runtimeLogin.agyQuota.notStarted");
  const left = resetAt - now;
  if (left <= 60000) return t("runtimeLogin.agyQuota.soon");
  const minutes = Math.ceil(left / 60000);
  const d = Math.floor(minutes / 1440);
  const h = Math.floor((minutes % 1440) / 60);
  const m = minutes % 60;
  let text: string;
  if (d > 0) text = h > 0 ? t("runtimeLogin.agyQuota.daysHours", { d, h }) : t("runtimeLogin.agyQuota.days", { d });
  else if (h > 0) text = m > 0 ? t("runtimeLogin.agyQuota.hoursMinutes", { h, m }) : t("runtimeLogin.agyQuota.hours", { h });
  else text = t("runtimeLogin.agyQuota.minutes", { m });
  const at = new Date(resetAt);
  const clock = `${String(at.getHours()).padStart(2, "0")}:${String(at.getMinutes()).padStart(2, "0")}`;
  const sameDay = new Date(now).toDateString() === at.toDateString();
  const day = sameDay ? "" : `${String(at.getMonth() + 1).padStart(2, "0")}/${String(at.getDate()).padStart(2, "0")} `;
  return `${text} · ${day}${clock}`;
}

export function formatAgyQuotaBadge(q: AgyQuota | null, now: number, t: Translate): { text: string; tooltip: string; tone: QuotaTone } | null {
  if (!q || q.status !== "ok" || q.weeklyPct === null) return null;
  const note = (resetAt: number | null) => (resetAt === null ? t("runtimeLogin.agyQuota.notStartedNote") : t("runtimeLogin.agyQuota.resetNote", { reset: formatAgyQuotaReset(resetAt, now, t) }));
  const parts = [t("runtimeLogin.agyQuota.title"), t("runtimeLogin.agyQuota.weeklyTip", { pct: Math.round(q.weeklyPct), reset: note(q.weeklyResetAt) })];
  if (q.fiveHourPct !== null) parts.push(t("runtimeLogin.agyQuota.fiveHourTip", { pct: Math.round(q.fiveHourPct), reset: note(q.fiveHourResetAt) }));
  if (q.activeGroup) parts.push(t("runtimeLogin.agyQuota.group", { group: q.activeGroup }));
  const lowest = Math.min(q.weeklyPct, q.fiveHourPct ?? 100);
  return { text: t("runtimeLogin.agyQuota.badge", { pct: Math.round(q.weeklyPct) }), tooltip: parts.join(" · "), tone: agyQuotaTone(lowest) };
}

// Of two snapshots the later observation; on a tie the one that names its account.
export function pickFresherAgyQuota(a: AgyQuota | null, b: AgyQuota | null): AgyQuota | null {
  if (!a || !b) return a ?? b;
  if (a.observedAt !== b.observedAt) return b.observedAt > a.observedAt ? b : a;
  return !a.account && b.account ? b : a;
}

const AGY_GROUP_NAMES: Record<string, string> = { "claude and gpt models": "Claude & GPT", "gemini models": "Gemini" };
export const agyGroupName = (name: string): string => AGY_GROUP_NAMES[name.trim().toLowerCase()] ?? name;

export function formatAgyObservedAge(observedAt: number, now: number, t: Translate): string {
  const seconds = Math.max(0, Math.floor((now - observedAt) / 1000));
  if (seconds < 60) return t("runtimeLogin.agyQuota.ageNow");
  if (seconds < 3600) return t("runtimeLogin.agyQuota.ageMinutes", { n: Math.floor(seconds / 60) });
  if (seconds < 86400) return t("runtimeLogin.agyQuota.ageHours", { n: Math.floor(seconds / 3600) });
  return t("runtimeLogin.agyQuota.ageDays", { n: Math.floor(seconds / 86400) });
}

export interface AgyQuotaCard {
  status: AgyQuota["status"];
  summary: { text: string; tone: QuotaTone } | null;
  age: string;
  reset: string | null;
  groups: Array<{ name: string; text: string; tone: QuotaTone; consumed: boolean; active: boolean }>;
}

// The card of the node page: the summary toned by the lower window, the
// groups with the active one first, each toned by its lowest bucket.
export function buildAgyQuotaCard(q: AgyQuota, now: number, t: Translate): AgyQuotaCard {
  const round = (n: number) => Math.round(n);
  const summary =
    q.status === "ok" && q.weeklyPct !== null
      ? {
          text: q.fiveHourPct !== null ? t("runtimeLogin.agyQuota.summary", { weekly: round(q.weeklyPct), five: round(q.fiveHourPct) }) : t("runtimeLogin.agyQuota.weeklyOnly", { weekly: round(q.weeklyPct) }),
          tone: agyQuotaTone(Math.min(q.weeklyPct, q.fiveHourPct ?? 100)),
        }
      : null;
  const groups = q.groups
    .map((g) => {
      const buckets = [...g.buckets].sort((a, b) => (a.window === b.window ? 0 : a.window === "weekly" ? -1 : 1));
      const weekly = buckets.find((b) => b.window === "weekly");
      const five = buckets.find((b) => b.window === "5h");
      const name = agyGroupName(g.name);
      const text =
        weekly && five
          ? t("runtimeLogin.agyQuota.groupLine", { name, weekly: round(weekly.remainingPct), five: round(five.remainingPct) })
          : weekly
            ? t("runtimeLogin.agyQuota.groupWeekly", { name, weekly: round(weekly.remainingPct) })
            : t("runtimeLogin.agyQuota.groupFive", { name, five: round(five!.remainingPct) });
      return {
        name,
        text,
        tone: agyQuotaTone(Math.min(...buckets.map((b) => b.remainingPct))),
        consumed: buckets.some((b) => b.remainingPct < 100 || b.resetAt !== null),
        active: q.activeGroup !== null && g.name === q.activeGroup,
      };
    })
    .sort((a, b) => Number(b.active) - Number(a.active));
  return {
    status: q.status,
    summary,
    age: formatAgyObservedAge(q.observedAt, now, t),
    reset: q.status === "ok" && q.weeklyResetAt !== null ? t("runtimeLogin.agyQuota.resetLine", { reset: formatAgyQuotaReset(q.weeklyResetAt, now, t) }) : null,
    groups,
  };
}

// ---- Grok ---------------------------------------------------------------------

const usd = (n: number) => `$${n.toFixed(2)}`;

// One chip like the Antigravity badge: used up, the remaining share of the
// billing cycle, else the balance; nothing for a snapshot that says neither.
export function formatGrokQuotaBadge(q: GrokQuotaSnapshot | null, t: Translate): { text: string; tone: QuotaTone } | null {
  if (!q) return null;
  if (q.status === "exhausted" || q.balance_exhausted) return { text: t("grok.quota.exhausted"), tone: "critical" };
  if (q.remaining_pct !== undefined) {
    const pct = formatCodexRemainingPct(q.remaining_pct);
    const key = q.billing_cycle === "weekly" ? "grok.quota.weeklyRemainingPct" : q.billing_cycle === "monthly" ? "grok.quota.monthlyRemainingPct" : "grok.quota.remainingPct";
    return { text: t(key, { pct }), tone: agyQuotaTone(q.remaining_pct) };
  }
  if (q.remaining_usd !== undefined) {
    const text = q.limit_usd !== undefined ? t("grok.quota.balancePair", { balance: usd(q.remaining_usd), total: usd(q.limit_usd) }) : t("grok.quota.balanceOnly", { balance: usd(q.remaining_usd) });
    return { text, tone: q.limit_usd ? agyQuotaTone((q.remaining_usd / q.limit_usd) * 100) : "healthy" };
  }
  return null;
}

