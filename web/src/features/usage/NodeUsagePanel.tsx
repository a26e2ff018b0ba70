// One node's usage: its models over the period, the 24-hour curve and the
// 30-day heat map.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchTokenUsage, UsageReadError } from "#/hub/usage/tokenUsage";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { HeatStrip } from "./HeatStrip";
import { HourlyCurve } from "./HourlyCurve";
import { formatCompactTokens } from "./numbers";
import type { UsageRow } from "./ranking";
import type { UsageReply } from "./usageReply";

type Load = { kind: "loading" } | { kind: "ready"; reply: UsageReply } | { kind: "failed"; denied: boolean };

// `full`: the panel takes the whole width (the phone layout shows it alone).
export function NodeUsagePanel({ cfg, networkId, sinceHours, row, onClose, full = false }: { cfg: HubConfig; networkId: string; sinceHours: number; row: UsageRow; onClose(): void; full?: boolean }) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  useEffect(() => {
    // Mounted afresh for each node and period, so it starts loading.
    const controller = new AbortController();
    fetchTokenUsage(cfg, { networkId, sinceHours, nodeId: row.id, breakdown: true, windows: true, series: true }, controller.signal).then(
      (reply) => {
        if (!controller.signal.aborted) setLoad({ kind: "ready", reply });
      },
      (error: unknown) => {
        if (!controller.signal.aborted) setLoad({ kind: "failed", denied: error instanceof UsageReadError && error.reason === "denied" });
      },
    );
    return () => controller.abort();
  }, [cfg, networkId, sinceHours, row.id]);
  const compact = (v: number) => formatCompactTokens(v, language);
  const heading = { margin: "18px 0 8px", fontSize: 12.5, fontWeight: 600, color: c.textSecondary } as const;
  return (
    <section data-testid="usage-node-panel" aria-label={t("hubUsage.node.title")} style={{ flex: full ? "1 1 100%" : "0 0 340px", minWidth: 0, boxSizing: "border-box", padding: full ? 14 : 18, borderRadius: 14, border: `1px solid ${c.border}`, background: c.card, alignSelf: "flex-start" }}>
      <div style={{ display: "flex", alignItems: "flex-start", gap: 8 }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <div style={{ fontSize: 11.5, color: c.textMuted }}>{t("hubUsage.node.title")}</div>
          <div style={{ fontSize: 16, fontWeight: 600, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{row.name || row.alias || row.id}</div>
          {row.counts ? (
            <div style={{ marginTop: 2, fontSize: 12.5, color: c.textSecondary }}>
              {compact(row.counts.total)} {t("hubUsage.unit")}
            </div>
          ) : null}
        </div>
        <button type="button" data-testid="usage-node-close" aria-label={t("hubUsage.node.close")} onClick={onClose} style={{ border: "none", background: "transparent", color: c.textMuted, cursor: "pointer", fontSize: 18, lineHeight: 1, padding: 4 }}>
          ×
        </button>
      </div>
      {load.kind === "loading" ? <div style={{ marginTop: 16, fontSize: 13, color: c.textMuted }}>{t("hubUsage.node.loading")}</div> : null}
      {load.kind === "failed" ? (
        <div data-testid="usage-node-error" style={{ marginTop: 16, fontSize: 13, color: c.failed }}>
          {t(load.denied ? "hubUsage.nodeDenied" : "hubUsage.modelFailed")}
        </div>
      ) : null}
      {load.kind === "ready" ? (
        <>
          <div style={heading}>{t("hubUsage.chart.hourly")}</div>
          <HourlyCurve points={load.reply.hourly} />
          <div style={heading}>{t("hubUsage.heat.title")}</div>
          <HeatStrip days={load.reply.daily} />
          <div style={heading}>{t("hubUsage.node.models")}</div>
          {load.reply.byModel.length === 0 ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("hubUsage.node.noModels")}</div> : null}
          <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            {load.reply.byModel.map((m) => (
              <div key={m.model} data-testid="usage-model-row" style={{ display: "flex", alignItems: "baseline", gap: 8, fontSize: 12.5 }}>
                <span style={{ flex: 1, minWidth: 0, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{m.model}</span>
                <span style={{ color: c.textSecondary, fontVariantNumeric: "tabular-nums" }}>{compact(m.counts.input + m.counts.output + m.counts.cache)}</span>
              </div>
            ))}
          </div>
        </>
      ) : null}
    </section>
  );
}
