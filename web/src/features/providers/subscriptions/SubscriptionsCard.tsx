// The subscription accounts of the network with their quotas, read every
// 15 s while shown; owners and administrators may clear stale records.
import { useCallback, useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import {
  accountTone,
  deleteSubscriptionAccount,
  fetchSubscriptionAccounts,
  formatMoney,
  lowestRemaining,
  resetCountdown,
  SUBSCRIPTION_PROVIDERS,
  type AccountTone,
  type SubscriptionAccount,
  type SubscriptionList,
  type SubscriptionProvider,
} from "#/hub/subscriptions";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminCard, AdminMuted, AdminNotice } from "#/ui/adminPanel";
import "./texts";

const POLL_MS = 15000;
const PROVIDER_LABEL: Record<SubscriptionProvider, string> = { openai: "OpenAI", grok: "Grok", antigravity: "Antigravity" };
const TONE_BADGE: Record<AccountTone, "plain" | "ok" | "warn" | "error"> = { exhausted: "error", error: "error", low: "warn", ok: "ok", unknown: "plain" };

type State = { kind: "loading" } | { kind: "failed"; forbidden: boolean; last: SubscriptionList | null } | { kind: "ready"; list: SubscriptionList };

type T = (key: string, params?: Record<string, string | number>) => string;

function countdownText(t: T, resetAt: string | null, now: number): string | null {
  const c = resetCountdown(resetAt, now);
  if (!c) return null;
  return c.key === "soon" ? t("subs.reset.soon") : t(`subs.reset.${c.key}`, c as unknown as Record<string, number>);
}

export function SubscriptionsCard({ cfg, canDelete }: { cfg: HubConfig; canDelete: boolean }) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState<SubscriptionProvider | null>(null);
  const [state, setState] = useState<State>({ kind: "loading" });
  const [now, setNow] = useState(() => Date.now());
  const [asking, setAsking] = useState<SubscriptionAccount | null>(null);
  const [deleteError, setDeleteError] = useState("");
  const [busy, setBusy] = useState(false);
  const [tick, setTick] = useState(0);

  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  const read = useCallback(
    async () => {
      const r = await fetchSubscriptionAccounts(cfg, filter ?? undefined);
      if (!live.current) return;
      setNow(Date.now());
      setState((prev) => (r.ok ? { kind: "ready", list: r.list } : { kind: "failed", forbidden: r.reason === "forbidden", last: prev.kind === "ready" ? prev.list : prev.kind === "failed" ? prev.last : null }));
    },
    [cfg, filter],
  );
  usePoll(() => read(), POLL_MS, [read, tick]);
  // Countdowns move on by the minute between reads.
  useEffect(() => {
    const id = setInterval(() => setNow(Date.now()), 60000);
    return () => clearInterval(id);
  }, []);

  const remove = async (a: SubscriptionAccount) => {
    setBusy(true);
    setDeleteError("");
    const outcome = await deleteSubscriptionAccount(cfg, a.id);
    setBusy(false);
    if (outcome === "removed" || outcome === "gone") {
      setAsking(null);
      setState((prev) => (prev.kind === "ready" ? { kind: "ready", list: { ...prev.list, accounts: prev.list.accounts.filter((x) => x.id !== a.id) } } : prev));
      setTick((n) => n + 1);
      return;
    }
    setDeleteError(t(outcome === "forbidden" ? "subs.deleteForbidden" : outcome === "unsupported" ? "subs.deleteUnsupported" : "subs.deleteFailed"));
  };

  const list = state.kind === "ready" ? state.list : state.kind === "failed" ? state.last : null;
  return (
    <AdminCard
      title={t("subs.title")}
      testId="subs-card"
      extra={
        <AdminButton testId="subs-refresh" onPress={() => setTick((n) => n + 1)}>
          {t("subs.refresh")}
        </AdminButton>
      }
    >
      <AdminMuted>{t("subs.subtitle")}</AdminMuted>
      <div style={{ display: "flex", gap: 6, flexWrap: "wrap", margin: "8px 0" }}>
        {[null, ...SUBSCRIPTION_PROVIDERS].map((p) => (
          <AdminButton key={p ?? "all"} tone={filter === p ? "primary" : undefined} testId={`subs-filter-${p ?? "all"}`} onPress={() => setFilter(p)}>
            {p ? PROVIDER_LABEL[p] : t("subs.all")}
          </AdminButton>
        ))}
      </div>
      {state.kind === "loading" ? <AdminMuted>{t("subs.loading")}</AdminMuted> : null}
      {state.kind === "failed" ? (
        <AdminNotice tone="error" testId="subs-error">
          {t(state.forbidden ? "subs.forbidden" : "subs.failed")}
        </AdminNotice>
      ) : null}
      {list ? (
        <>
          <div style={{ display: "flex", gap: 8, marginBottom: 8 }} data-testid="subs-summary">
            <AdminBadge>{t("subs.count", { count: list.summary.totalAccounts })}</AdminBadge>
            {list.summary.lowQuotaCount > 0 ? <AdminBadge tone="warn">{t("subs.low", { count: list.summary.lowQuotaCount })}</AdminBadge> : null}
          </div>
          {list.accounts.length === 0 ? <AdminMuted testId="subs-none">{t(filter ? "subs.noneFiltered" : "subs.none")}</AdminMuted> : null}
          <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(260px, 1fr))", gap: 10 }}>
            {list.accounts.map((a) => (
              <AccountCard key={a.id} account={a} now={now} t={t} canDelete={canDelete} onDelete={() => (setDeleteError(""), setAsking(a))} />
            ))}
          </div>
        </>
      ) : null}
      {asking ? (
        <div role="dialog" aria-label={t("subs.deleteTitle")} data-testid="subs-delete-dialog" style={{ marginTop: 10, padding: 12, border: `1px solid ${theme.colors.border}`, borderRadius: 8 }}>
          <div style={{ fontWeight: 600, marginBottom: 6 }}>{t("subs.deleteTitle")}</div>
          <AdminMuted>{t("subs.deleteAsk", { provider: PROVIDER_LABEL[asking.provider], account: asking.account || asking.id })}</AdminMuted>
          {deleteError ? <AdminNotice tone="error">{deleteError}</AdminNotice> : null}
          <div style={{ display: "flex", gap: 8, marginTop: 8 }}>
            <AdminButton tone="danger" testId="subs-delete-confirm" disabled={busy} onPress={() => void remove(asking)}>
              {t("subs.deleteConfirm")}
            </AdminButton>
            <AdminButton disabled={busy} onPress={() => setAsking(null)}>
              {t("subs.cancel")}
            </AdminButton>
          </div>
        </div>
      ) : null}
    </AdminCard>
  );
}

function Bar({ pct }: { pct: number }) {
  const c = theme.colors;
  const color = pct <= 0 ? c.failed : pct < 20 ? c.blocked : c.running;
  return (
    <div style={{ height: 6, borderRadius: 3, background: c.border, overflow: "hidden" }}>
      <div style={{ width: `${pct}%`, height: "100%", background: color }} />
    </div>
  );
}

function AccountCard({ account: a, now, t, canDelete, onDelete }: { account: SubscriptionAccount; now: number; t: T; canDelete: boolean; onDelete(): void }) {
  const c = theme.colors;
  const tone = accountTone(a);
  const low = lowestRemaining(a);
  return (
    <div data-testid={`subs-account-${a.id}`} data-tone={tone} style={{ border: `1px solid ${c.border}`, borderRadius: 8, padding: 10, display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6, flexWrap: "wrap" }}>
        <AdminBadge tone="accent">{PROVIDER_LABEL[a.provider]}</AdminBadge>
        <span style={{ fontWeight: 600, fontSize: 13.5 }}>{a.account || a.id}</span>
        <span style={{ flex: 1 }} />
        <AdminBadge tone={TONE_BADGE[tone]}>{t(`subs.status.${tone}`)}</AdminBadge>
      </div>
      {a.anonymousFallback ? <AdminBadge tone="warn">{t("subs.anonymous")}</AdminBadge> : null}
      {a.loginState === "expired" || a.loginState === "needs_login" ? <AdminMuted>{t(`subs.login.${a.loginState}`)}</AdminMuted> : null}
      {tone === "exhausted" ? <AdminMuted>{t("subs.exhausted")}</AdminMuted> : null}
      {a.windows.length === 0 && a.groups.length === 0 ? <AdminMuted>{t("subs.noDetail")}</AdminMuted> : null}
      {a.windows.map((w) => (
        <div key={w.kind} style={{ fontSize: 12.5, display: "flex", flexDirection: "column", gap: 3 }}>
          <div style={{ display: "flex", gap: 6 }}>
            <span>{w.kind === "cycle" && a.billingCycle ? t(a.billingCycle === "weekly" ? "subs.weekCycle" : "subs.monthCycle") : t(`subs.window.${w.kind}`)}</span>
            <span style={{ flex: 1 }} />
            {w.remainingPct !== null ? <span>{t("subs.remaining", { pct: Math.round(w.remainingPct) })}</span> : null}
          </div>
          {w.remainingPct !== null ? <Bar pct={w.remainingPct} /> : null}
          {countdownText(t, w.resetAt, now) ? <span style={{ color: c.textMuted }}>{countdownText(t, w.resetAt, now)}</span> : null}
        </div>
      ))}
      {a.groups.length > 0 ? (
        <div style={{ fontSize: 12.5 }}>
          <div style={{ color: c.textMuted }}>{t("subs.groups")}</div>
          {a.groups.map((g) => (
            <div key={g.name} style={{ display: "flex", gap: 6 }}>
              <span>{g.name}</span>
              {g.name === a.activeGroup ? <AdminBadge tone="ok">{t("subs.activeGroup")}</AdminBadge> : null}
              <span style={{ flex: 1 }} />
              {g.weeklyPct !== null ? <span>{t("subs.groupWeek", { pct: Math.round(g.weeklyPct) })}</span> : null}
              {g.fiveHourPct !== null ? <span>{t("subs.group5h", { pct: Math.round(g.fiveHourPct) })}</span> : null}
            </div>
          ))}
        </div>
      ) : null}
      {a.provider === "openai" && (a.extraUnlimited || a.extraBalance !== null) ? (
        <AdminMuted>{a.extraUnlimited ? t("subs.extraUnlimited") : t("subs.extra", { balance: formatMoney(a.extraBalance ?? 0) })}</AdminMuted>
      ) : null}
      {a.rateLimited ? <AdminMuted>{t("subs.rateLimited", { kind: a.rateLimited })}</AdminMuted> : null}
      {a.provider === "grok" && a.balance !== null ? (
        <AdminMuted>
          {a.balanceLimit !== null ? t("subs.balanceLimit", { remaining: formatMoney(a.balance), limit: formatMoney(a.balanceLimit) }) : t("subs.balance", { remaining: formatMoney(a.balance) })}
        </AdminMuted>
      ) : null}
      <div style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12 }}>
        <span style={{ color: c.textMuted }}>{a.nodesTotal > 0 ? t("subs.nodes", { online: a.nodesOnline, total: a.nodesTotal }) : t("subs.noNodes")}</span>
        <span style={{ flex: 1 }} />
        {low !== null && a.windows.length === 0 ? <span>{t("subs.remaining", { pct: Math.round(low) })}</span> : null}
        {canDelete ? (
          <AdminButton testId={`subs-delete-${a.id}`} onPress={onDelete}>
            {t("subs.delete")}
          </AdminButton>
        ) : null}
      </div>
    </div>
  );
}
