// The conversation header's context and usage button, with its popover: the
// agent's context fill, one period's tokens and cost, and that period's trend.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { peekCachedHubNode, peekCachedSession } from "#/hub/nodes/cache";
import { usePoll } from "#/hub/poll/usePoll";
import { readNodeSeries, type NodeSeries } from "#/hub/usage/nodeSeries";
import { resolveSessionTokenUsage } from "#/hub/usage/usageIndex";
import { useTokenUsageIndex } from "#/hub/usage/usageIndexStore";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { windowTotal } from "#/features/usage/usageWindow";
import { HourlyCurve } from "#/features/usage/HourlyCurve";
import type { SeriesPoint } from "#/features/usage/usageReply";
import { extractContextUsage, formatTokenCount, formatUsageCost, type UsageTone } from "./usage";
import { buildChatHeaderUsageEntry, resolveChatContextPopoverModel, usagePopoverPlacement, type PopoverPlacement, type UsagePeriod } from "./usageEntry";
import "./texts";

const SESSION_PEEK_MS = 5000;

interface Agent {
  nodeId: string;
  session: Record<string, unknown> | null;
}

function agentOf(cfg: HubConfig, alias: string): Agent {
  const session = peekCachedSession(cfg, alias);
  const sessionNode = typeof session?.node_id === "string" ? session.node_id : "";
  const node = peekCachedHubNode(cfg, { alias });
  return { nodeId: sessionNode || (typeof node?.node_id === "string" ? node.node_id : ""), session: session ?? (node as Record<string, unknown> | undefined) ?? null };
}

const sameAgent = (a: Agent, b: Agent) => a.nodeId === b.nodeId && JSON.stringify(a.session) === JSON.stringify(b.session);

function toneColor(tone: UsageTone): string {
  const c = theme.colors;
  return tone === "critical" ? c.failed : tone === "warning" ? c.blocked : c.running;
}

function Ring({ percent, tone, size = 16 }: { percent: number | null; tone: UsageTone; size?: number }) {
  const c = theme.colors;
  const r = size / 2 - 2;
  const length = 2 * Math.PI * r;
  return (
    <svg width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true" style={{ flex: "none" }}>
      <circle cx={size / 2} cy={size / 2} r={r} fill="none" stroke={c.border} strokeWidth={2.5} />
      {percent !== null ? (
        <circle cx={size / 2} cy={size / 2} r={r} fill="none" stroke={toneColor(tone)} strokeWidth={2.5} strokeLinecap="round" strokeDasharray={`${(length * percent) / 100} ${length}`} transform={`rotate(-90 ${size / 2} ${size / 2})`} />
      ) : null}
    </svg>
  );
}

function DayBars({ days }: { days: readonly SeriesPoint[] }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const max = Math.max(1, ...days.map((d) => d.total));
  return (
    <div data-testid="chat-usage-days" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <div style={{ display: "flex", alignItems: "flex-end", gap: 6, height: 52 }}>
        {days.map((d) => (
          <div key={d.key} title={`${d.key} · ${formatTokenCount(d.total)}`} style={{ flex: 1, height: Math.max(2, Math.round((d.total / max) * 48)), borderRadius: 3, background: d.total > 0 ? c.accent : c.border }} />
        ))}
      </div>
      <div style={{ display: "flex", justifyContent: "space-between", fontSize: 10, color: c.textMuted }}>
        <span>{t("token.viz.tick7dAgo")}</span>
        <span>{t("token.viz.tickToday")}</span>
      </div>
    </div>
  );
}

export function UsageRing({ cfg, alias, networkId }: { cfg: HubConfig; alias: string; networkId: string }) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const [agent, setAgent] = useState<Agent>(() => agentOf(cfg, alias));
  const [open, setOpen] = useState(false);
  const [chosen, setChosen] = useState<UsagePeriod>("h24");
  const [series, setSeries] = useState<NodeSeries | null | "loading">("loading");
  const [place, setPlace] = useState<PopoverPlacement | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const index = useTokenUsageIndex(cfg, true, networkId && networkId !== cfg.networkId ? [networkId] : []);

  usePoll(
    async () => {
      const next = agentOf(cfg, alias);
      setAgent((old) => (sameAgent(old, next) ? old : next));
    },
    SESSION_PEEK_MS,
    [cfg.serverUrl, cfg.token, alias],
  );

  const row = resolveSessionTokenUsage(index, { networkId, nodeId: agent.nodeId, alias });
  const context = extractContextUsage(agent.session);
  const antigravityQuota = typeof agent.session?.agy_quota === "object" && agent.session?.agy_quota !== null;
  const entry = buildChatHeaderUsageEntry({
    context,
    h24: row?.h24 ? windowTotal(row.h24) : null,
    d7: row?.d7 ? windowTotal(row.d7) : null,
    antigravityQuota,
    compact: false,
    lang: language,
  });

  useEffect(() => {
    if (!open || !agent.nodeId) return;
    let live = true;
    void readNodeSeries(cfg, networkId, agent.nodeId).then((s) => live && setSeries(s));
    return () => {
      live = false;
    };
  }, [open, cfg, networkId, agent.nodeId]);

  useLayoutEffect(() => {
    if (!open || !button.current) return;
    const measure = () => {
      const box = button.current?.getBoundingClientRect();
      if (box) setPlace(usagePopoverPlacement(box, { width: window.innerWidth, height: window.innerHeight }));
    };
    measure();
    window.addEventListener("resize", measure);
    return () => window.removeEventListener("resize", measure);
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!popover.current?.contains(target) && !button.current?.contains(target)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && setOpen(false);
    document.addEventListener("pointerdown", onDown);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onDown);
      document.removeEventListener("keydown", onKey);
    };
  }, [open]);

  if (!entry) return null;
  const model = resolveChatContextPopoverModel(chosen, { h24: Boolean(row?.h24), d7: Boolean(row?.d7) });
  const windowShown = row ? row[model.period] : null;
  const muted = { fontSize: 12, color: c.textMuted } as const;

  return (
    <>
      <button
        ref={button}
        type="button"
        data-testid="chat-header-context-ring"
        data-tone={entry.tone}
        aria-label={entry.label}
        aria-expanded={open}
        title={entry.label}
        onClick={() => {
          if (!open) setSeries("loading");
          setOpen(!open);
        }}
        style={{ display: "inline-flex", alignItems: "center", gap: 6, height: 28, padding: "0 10px", border: `1px solid ${c.border}`, borderRadius: 14, background: open ? `color-mix(in srgb, ${c.accent} 10%, ${c.card})` : c.card, color: c.textSecondary, font: "inherit", fontSize: 12, fontWeight: 500, cursor: "pointer", whiteSpace: "nowrap" }}
      >
        <Ring percent={entry.percent} tone={entry.tone} />
        {entry.text}
      </button>
      {open && place ? (
        <div
          ref={popover}
          role="dialog"
          aria-label={t("token.context.popoverTitle")}
          data-testid="chat-usage-popover"
          style={{ position: "fixed", zIndex: 40, left: place.left, top: place.top, width: place.width, maxHeight: place.maxHeight, minHeight: 180, overflowY: "auto", boxSizing: "border-box", padding: 16, borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, color: c.text, boxShadow: "0 12px 32px rgba(0,0,0,0.18)", display: "flex", flexDirection: "column", gap: 14, fontWeight: 400 }}
        >
          <div style={{ fontSize: 14, fontWeight: 600 }}>{t("token.context.popoverTitle")}</div>
          <section data-testid="chat-usage-context" style={{ display: "flex", alignItems: "center", gap: 12 }}>
            <Ring percent={entry.percent} tone={entry.tone} size={44} />
            <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
              <span style={{ fontSize: 13, fontWeight: 600 }}>{t("token.context.title")}</span>
              {context && entry.percent !== null ? (
                <>
                  <span style={{ fontSize: 12, color: toneColor(entry.tone) }}>{t("token.context.usedPct", { pct: entry.percent })}</span>
                  <span style={muted}>{t("token.context.tokensOfLimit", { tokens: formatTokenCount(context.contextTokens), limit: formatTokenCount(context.contextLimit) })}</span>
                </>
              ) : (
                <span style={muted}>{t("token.context.noReadingLine")}</span>
              )}
            </div>
          </section>
          <section data-testid="chat-usage-period" data-period={model.period} style={{ display: "flex", flexDirection: "column", gap: 8 }}>
            <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between" }}>
              <span style={{ fontSize: 13, fontWeight: 600 }}>{t("token.context.nodeUsage")}</span>
              <div role="group" aria-label={t("token.context.periodGroup")} style={{ display: "flex", gap: 2, padding: 2, borderRadius: 8, background: c.bg }}>
                {(["h24", "d7"] as const).map((p) => (
                  <button
                    key={p}
                    type="button"
                    data-testid={`chat-usage-period-${p}`}
                    aria-pressed={model.period === p}
                    disabled={!model.switchable && model.period !== p}
                    onClick={() => setChosen(p)}
                    style={{ border: "none", borderRadius: 6, padding: "2px 8px", font: "inherit", fontSize: 11, cursor: model.switchable ? "pointer" : "default", background: model.period === p ? c.card : "transparent", color: model.period === p ? c.text : c.textMuted }}
                  >
                    {t(p === "h24" ? "token.context.period24h" : "token.context.period7d")}
                  </button>
                ))}
              </div>
            </div>
            {windowShown ? (
              <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 8 }}>
                {[
                  ["token.context.totalTokens", formatTokenCount(windowTotal(windowShown)), "token.context.cacheExcluded"],
                  ["token.usage.cost", formatUsageCost(windowShown.costUsd)],
                  ["token.usage.input", formatTokenCount(windowShown.input)],
                  ["token.usage.output", formatTokenCount(windowShown.output)],
                ].map(([label, value, hint]) => (
                  <div key={label} title={hint ? t(hint) : undefined} style={{ display: "flex", flexDirection: "column", gap: 2, padding: "8px 10px", borderRadius: 8, background: c.bg }}>
                    <span style={muted}>{t(label)}</span>
                    <span style={{ fontSize: 15, fontWeight: 600 }}>{value}</span>
                  </div>
                ))}
              </div>
            ) : (
              <span style={muted}>{t("token.usage.emptyWindow")}</span>
            )}
            {windowShown && windowShown.cache > 0 ? <span style={muted}>{`${t("token.usage.cacheRead")} ${formatTokenCount(windowShown.cache)}`}</span> : null}
          </section>
          {agent.nodeId && windowShown ? (
            <section data-testid="chat-usage-trend" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              <span style={{ fontSize: 13, fontWeight: 600 }}>{t("chat.usage.trend")}</span>
              {series === "loading" ? (
                <span style={muted}>{t("token.context.loading")}</span>
              ) : series === null ? (
                <span style={muted}>{t("token.context.loadFailed")}</span>
              ) : model.period === "h24" ? (
                <HourlyCurve points={series.hourly} />
              ) : (
                <DayBars days={series.daily} />
              )}
            </section>
          ) : null}
        </div>
      ) : null}
    </>
  );
}
