// The node view's 30-day heat map: one cell per day, five levels.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { formatTokenCount } from "./numbers";
import { heatLevels } from "./series";
import type { SeriesPoint } from "./usageReply";

const SHARE = [0, 28, 50, 74, 100];

export function HeatStrip({ days }: { days: readonly SeriesPoint[] }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const levels = heatLevels(days.map((d) => d.total));
  const fill = (level: number) => (level === 0 ? `color-mix(in srgb, ${c.text} 7%, transparent)` : `color-mix(in srgb, ${c.accent} ${SHARE[level]}%, ${c.card})`);
  const active = days.filter((d) => d.total > 0).length;
  return (
    <div data-testid="usage-heat-map">
      <div style={{ display: "grid", gridTemplateColumns: "repeat(15, 1fr)", gap: 4 }}>
        {days.map((d, i) => (
          <div key={d.key} title={`${d.key} · ${formatTokenCount(d.total)}`} data-level={levels[i]} style={{ aspectRatio: "1", borderRadius: 4, background: fill(levels[i]) }} />
        ))}
      </div>
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between", marginTop: 8, fontSize: 11.5, color: c.textMuted }}>
        <span>{t("hubUsage.heat.caption", { days: active })}</span>
        <span style={{ display: "inline-flex", alignItems: "center", gap: 3 }}>
          {t("hubUsage.heat.less")}
          {[0, 1, 2, 3, 4].map((level) => (
            <span key={level} style={{ width: 10, height: 10, borderRadius: 3, background: fill(level) }} />
          ))}
          {t("hubUsage.heat.more")}
        </span>
      </div>
    </div>
  );
}
