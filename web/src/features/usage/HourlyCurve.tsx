// The node view's hourly chart: a smooth curve through 24 hours of totals,
// drawn by hand in SVG, with its peak and the current hour marked.
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/hubUsage";
import { theme } from "#/platform/appearance/theme";
import { formatTokenCount } from "./numbers";
import { monotonePath } from "./series";
import type { SeriesPoint } from "./usageReply";

const W = 320;
const H = 132;
const PAD = { left: 8, right: 8, top: 22, bottom: 22 };

export function HourlyCurve({ points }: { points: readonly SeriesPoint[] }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const max = Math.max(0, ...points.map((p) => p.total));
  const span = Math.max(1, points.length - 1);
  const x = (i: number) => PAD.left + (i / span) * (W - PAD.left - PAD.right);
  const y = (v: number) => PAD.top + (1 - (max > 0 ? v / max : 0)) * (H - PAD.top - PAD.bottom);
  const xy = points.map((p, i) => ({ x: x(i), y: y(p.total) }));
  const line = monotonePath(xy);
  const base = H - PAD.bottom;
  const peakIndex = points.findIndex((p) => p.total === max);
  const peak = xy[peakIndex];
  const last = xy[xy.length - 1];
  return (
    <svg data-testid="usage-hourly-chart" role="img" aria-label={t("hubUsage.chart.label")} viewBox={`0 0 ${W} ${H}`} width="100%" style={{ display: "block", overflow: "visible" }}>
      <defs>
        <linearGradient id="usage-curve-fill" x1="0" y1="0" x2="0" y2="1">
          <stop offset="0%" stopColor={c.accent} stopOpacity="0.28" />
          <stop offset="100%" stopColor={c.accent} stopOpacity="0" />
        </linearGradient>
      </defs>
      {[0.25, 0.5, 0.75].map((f) => (
        <line key={f} x1={PAD.left} x2={W - PAD.right} y1={PAD.top + f * (base - PAD.top)} y2={PAD.top + f * (base - PAD.top)} stroke={c.border} strokeDasharray="3 4" />
      ))}
      <line x1={PAD.left} x2={W - PAD.right} y1={base} y2={base} stroke={c.border} />
      {xy.length > 1 ? (
        <>
          <path d={`${line} L${last.x},${base} L${xy[0].x},${base} Z`} fill="url(#usage-curve-fill)" />
          <path d={line} fill="none" stroke={c.accent} strokeWidth="2" strokeLinejoin="round" strokeLinecap="round" />
        </>
      ) : null}
      {peak && max > 0 ? (
        <g data-testid="usage-chart-peak">
          <circle cx={peak.x} cy={peak.y} r="3.5" fill={c.card} stroke={c.accent} strokeWidth="2" />
          <text x={Math.min(Math.max(peak.x, 40), W - 40)} y={peak.y - 8} textAnchor="middle" fontSize="11" fill={c.textSecondary}>
            {t("hubUsage.chart.peak", { value: formatTokenCount(max) })}
          </text>
        </g>
      ) : null}
      {last ? <circle cx={last.x} cy={last.y} r="3" fill={c.accent} /> : null}
      {points.length > 0 ? (
        <>
          <text x={PAD.left} y={H - 6} fontSize="10.5" fill={c.textMuted}>
            {t("hubUsage.chart.start")}
          </text>
          <text x={W - PAD.right} y={H - 6} fontSize="10.5" textAnchor="end" fill={c.textMuted}>
            {t("hubUsage.chart.now")}
          </text>
        </>
      ) : null}
    </svg>
  );
}
