// The subscription accounts that the network's nodes are signed in with, and
// their quotas, as the Hub collects them from heartbeats. The reply is taken
// only when it is plainly this network's list; anything else is a failure,
// never an empty list.
import { hubHeaders, type HubConfig } from "./config";
import { appFetch } from "./http";
import { hubPath } from "./path";
import { hubRead } from "./request";
import { withAbortTimer } from "./timers";

export const SUBSCRIPTION_PROVIDERS = ["openai", "grok", "antigravity"] as const;
export type SubscriptionProvider = (typeof SUBSCRIPTION_PROVIDERS)[number];
export const SUBSCRIPTION_LOW_QUOTA_THRESHOLD_PCT = 20;
const READ_MS = 15000;

export interface QuotaWindow {
  kind: "five_hour" | "weekly" | "monthly" | "cycle";
  remainingPct: number | null;
  resetAt: string | null;
}

export interface QuotaGroup {
  name: string;
  weeklyPct: number | null;
  fiveHourPct: number | null;
}

export interface SubscriptionAccount {
  id: string;
  provider: SubscriptionProvider;
  account: string;
  status: "ok" | "exhausted" | "error" | "unknown";
  loginState: "logged_in" | "expired" | "needs_login" | "unknown";
  windows: QuotaWindow[];
  billingCycle: "weekly" | "monthly" | null;
  nodesOnline: number;
  nodesTotal: number;
  // OpenAI
  extraBalance: number | null;
  extraUnlimited: boolean;
  rateLimited: string | null;
  // Grok
  balance: number | null;
  balanceLimit: number | null;
  balanceExhausted: boolean;
  // Antigravity
  groups: QuotaGroup[];
  activeGroup: string | null;
  anonymousFallback: boolean;
}

export interface SubscriptionSummary {
  totalAccounts: number;
  byProvider: Record<SubscriptionProvider, number>;
  lowQuotaCount: number;
}

export interface SubscriptionList {
  networkId: string;
  summary: SubscriptionSummary;
  accounts: SubscriptionAccount[];
}

export type SubscriptionRead = { ok: true; list: SubscriptionList } | { ok: false; reason: "forbidden" | "failed" };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const num = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const pct = (v: unknown): number | null => {
  const n = num(v);
  return n === null ? null : Math.min(100, Math.max(0, n));
};
const oneOf = <T extends string>(v: unknown, list: readonly T[], fallback: T): T => (list as readonly string[]).includes(str(v).toLowerCase()) ? (str(v).toLowerCase() as T) : fallback;

function windowOf(kind: QuotaWindow["kind"], raw: unknown): QuotaWindow | null {
  if (!isObject(raw)) return null;
  const remainingPct = pct(raw.remaining_pct);
  const resetAt = str(raw.reset_at) || null;
  return remainingPct === null && !resetAt ? null : { kind, remainingPct, resetAt };
}

function groupsOf(raw: unknown): QuotaGroup[] {
  if (!Array.isArray(raw)) return [];
  const out: QuotaGroup[] = [];
  for (const g of raw) {
    if (!isObject(g) || !str(g.name) || !Array.isArray(g.buckets)) continue;
    let weeklyPct: number | null = null;
    let fiveHourPct: number | null = null;
    for (const b of g.buckets) {
      if (!isObject(b)) continue;
      if (b.window === "weekly") weeklyPct ??= pct(b.remaining_pct);
      else if (b.window === "5h") fiveHourPct ??= pct(b.remaining_pct);
    }
    if (weeklyPct !== null || fiveHourPct !== null) out.push({ name: str(g.name), weeklyPct, fiveHourPct });
  }
  return out;
}

function accountOf(raw: unknown): SubscriptionAccount | null {
  if (!isObject(raw)) return null;
  const id = str(raw.id);
  const provider = str(raw.provider).toLowerCase();
  if (!id || !(SUBSCRIPTION_PROVIDERS as readonly string[]).includes(provider)) return null;
  const quota = isObject(raw.quota) ? raw.quota : {};
  const windows: QuotaWindow[] = [];
  for (const [key, kind] of [
    ["five_hour", "five_hour"],
    ["weekly", "weekly"],
    ["monthly", "monthly"],
  ] as const) {
    const w = windowOf(kind, quota[key]);
    if (w) windows.push(w);
  }
  // A single billing cycle instead of named windows.
  const cycle = windows.length === 0 ? windowOf("cycle", quota) : null;
  if (cycle) windows.push(cycle);
  const nodes = Array.isArray(raw.bound_nodes) ? raw.bound_nodes.filter(isObject) : [];
  const extra = isObject(raw.extra_credits) ? raw.extra_credits : null;
  const balance = isObject(raw.balance) ? raw.balance : null;
  return {
    id,
    provider: provider as SubscriptionProvider,
    account: str(raw.account),
    status: oneOf(raw.status, ["ok", "exhausted", "error", "unknown"] as const, "unknown"),
    loginState: oneOf(raw.login_state, ["logged_in", "expired", "needs_login", "unknown"] as const, "unknown"),
    windows,
    billingCycle: cycle ? (quota.billing_cycle === "weekly" || quota.billing_cycle === "monthly" ? quota.billing_cycle : null) : null,
    nodesOnline: nodes.filter((n) => n.online === true).length,
    nodesTotal: nodes.length,
    extraBalance: extra ? num(extra.balance) : null,
    extraUnlimited: extra?.unlimited === true,
    rateLimited: str(raw.rate_limited) || null,
    balance: balance ? num(balance.remaining) : null,
    balanceLimit: balance ? num(balance.limit) : null,
    balanceExhausted: balance?.exhausted === true,
    groups: groupsOf(raw.quota_groups),
    activeGroup: str(raw.active_group) || null,
    anonymousFallback: raw.anonymous_fallback === true,
  };
}

// The lowest remaining share any window reports, if any does.
export function lowestRemaining(a: SubscriptionAccount): number | null {
  const values = [...a.windows.map((w) => w.remainingPct), ...a.groups.flatMap((g) => [g.weeklyPct, g.fiveHourPct])].filter((v): v is number => v !== null);
  return values.length ? Math.min(...values) : null;
}

export type AccountTone = "exhausted" | "error" | "low" | "ok" | "unknown";

export function accountTone(a: SubscriptionAccount): AccountTone {
  if (a.status === "exhausted" || a.balanceExhausted) return "exhausted";
  if (a.status === "error") return "error";
  const low = lowestRemaining(a);
  if (low !== null && low < SUBSCRIPTION_LOW_QUOTA_THRESHOLD_PCT) return "low";
  return a.status === "ok" ? "ok" : "unknown";
}

function computedSummary(accounts: readonly SubscriptionAccount[]): SubscriptionSummary {
  const byProvider = { openai: 0, grok: 0, antigravity: 0 };
  for (const a of accounts) byProvider[a.provider] += 1;
  return { totalAccounts: accounts.length, byProvider, lowQuotaCount: accounts.filter((a) => accountTone(a) === "low").length };
}

function summaryOf(raw: unknown, accounts: readonly SubscriptionAccount[]): SubscriptionSummary {
  if (!isObject(raw)) return computedSummary(accounts);
  const fallback = computedSummary(accounts);
  const by = isObject(raw.by_provider) ? raw.by_provider : {};
  const count = (v: unknown, d: number) => (typeof v === "number" && Number.isSafeInteger(v) && v >= 0 ? v : d);
  return {
    totalAccounts: count(raw.total_accounts, fallback.totalAccounts),
    byProvider: {
      openai: count(by.openai, fallback.byProvider.openai),
      grok: count(by.grok, fallback.byProvider.grok),
      antigravity: count(by.antigravity, fallback.byProvider.antigravity),
    },
    lowQuotaCount: count(raw.low_quota_count, fallback.lowQuotaCount),
  };
}

// The reply of the list, or null when it is not this network's list.
export function parseSubscriptionReply(body: unknown, networkId: string): SubscriptionList | null {
  if (!isObject(body) || body.ok !== true) return null;
  const net = body.network_id;
  if (typeof net !== "string" || net.length < 1 || net.length > 160 || net !== networkId) return null;
  if (!Array.isArray(body.accounts)) return null;
  const seen = new Set<string>();
  const accounts: SubscriptionAccount[] = [];
  for (const raw of body.accounts) {
    const a = accountOf(raw);
    if (!a || seen.has(a.id)) continue;
    seen.add(a.id);
    accounts.push(a);
  }
  return { networkId: net, summary: summaryOf(body.summary, accounts), accounts };
}

export async function fetchSubscriptionAccounts(cfg: HubConfig, provider?: SubscriptionProvider, signal?: AbortSignal): Promise<SubscriptionRead> {
  const networkId = cfg.networkId?.trim() ?? "";
  if (!networkId) return { ok: false, reason: "failed" };
  const timer = withAbortTimer(READ_MS, signal);
  try {
    const body = await hubRead<unknown>(cfg, hubPath(["api", "hub", "subscription-accounts"], { network_id: networkId, provider }), { signal: timer.signal });
    const list = parseSubscriptionReply(body, networkId);
    return list ? { ok: true, list } : { ok: false, reason: "failed" };
  } catch (error) {
    const message = error instanceof Error ? error.message : "";
    return { ok: false, reason: /^HTTP 40[13]$/.test(message) ? "forbidden" : "failed" };
  } finally {
    timer.done();
  }
}

export type DeleteOutcome = "removed" | "gone" | "unsupported" | "forbidden" | "failed";

const GONE_CODES = new Set(["not_found", "account_not_found", "subscription_account_not_found"]);

// How a delete answer reads. An HTML page is a proxy or an old Hub's
// fallback, not this Hub's answer.
export function deleteOutcome(status: number, contentType: string | null, text: string): DeleteOutcome {
  const html = (contentType ?? "").toLowerCase().includes("text/html") || text.trimStart().startsWith("<");
  if (html) return "unsupported";
  if (status >= 200 && status < 300) return "removed";
  if (status === 401 || status === 403) return "forbidden";
  if (status === 404) {
    let code = "";
    try {
      const body: unknown = JSON.parse(text);
      if (isObject(body)) code = str(body.error);
    } catch {
      code = "";
    }
    return GONE_CODES.has(code) ? "gone" : "unsupported";
  }
  if (status === 405 || status === 501) return "unsupported";
  return "failed";
}

export async function deleteSubscriptionAccount(cfg: HubConfig, id: string): Promise<DeleteOutcome> {
  const timer = withAbortTimer(READ_MS);
  try {
    const response = await appFetch(cfg.serverUrl + hubPath(["api", "hub", "subscription-accounts", id], { network_id: cfg.networkId?.trim() || undefined }), {
      method: "DELETE",
      headers: hubHeaders(cfg),
      signal: timer.signal,
    });
    return deleteOutcome(response.status, response.headers.get("content-type"), await response.text());
  } catch {
    // A lost answer may or may not have removed it: the next read tells.
    return "failed";
  } finally {
    timer.done();
  }
}

// The reset countdown of a quota window at `now`; null without a valid time.
export type ResetCountdown = { key: "soon" } | { key: "dh"; d: number; h: number } | { key: "d"; d: number } | { key: "hm"; h: number; m: number } | { key: "h"; h: number } | { key: "m"; m: number };

export function resetCountdown(resetAt: string | null, now: number): ResetCountdown | null {
  if (!resetAt) return null;
  const at = Date.parse(resetAt);
  if (!Number.isFinite(at)) return null;
  const ms = at - now;
  if (ms <= 60000) return { key: "soon" };
  const minutes = Math.ceil(ms / 60000);
  const d = Math.floor(minutes / 1440);
  const h = Math.floor((minutes % 1440) / 60);
  const m = minutes % 60;
  if (d > 0) return h > 0 ? { key: "dh", d, h } : { key: "d", d };
  if (h > 0) return m > 0 ? { key: "hm", h, m } : { key: "h", h };
  return { key: "m", m };
}

export const formatMoney = (n: number): string => "$" + n.toFixed(2);
