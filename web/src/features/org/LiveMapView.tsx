// "The organisation at work": clusters of agents around the core, arrows for
// the last ten minutes of work passed between them, and a few bubbles moving
// along the busiest arrows. A department opens inside on a click, an agent's
// dot opens its conversation. Motion follows the reduced-motion preference
// and can be paused.
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import {
  arrowWidth,
  clusterCentres,
  curveControl,
  curvePoint,
  dotOffsets,
  MAP_CORE,
  MAP_DOT_R,
  trimmed,
  type LiveMap,
  type MapCluster,
  type Point,
} from "./liveMap";
import { cardStyle, OrgButton } from "./orgStyle";
import { SHOWCASE_COLOURS } from "./showcase";

const W = 960;
const H = 540;
const CORE_R = 38;
const MAX_DOTS = 19;
const MAX_BUBBLES = 5;
const BUBBLE_CYCLE_MS = 2400;

const reducedMotionQuery = () => (typeof matchMedia === "function" ? matchMedia("(prefers-reduced-motion: reduce)") : null);

function useReducedMotion(): boolean {
  const [reduced, setReduced] = useState(() => reducedMotionQuery()?.matches ?? false);
  useEffect(() => {
    const query = reducedMotionQuery();
    if (!query) return;
    const update = () => setReduced(query.matches);
    query.addEventListener("change", update);
    return () => query.removeEventListener("change", update);
  }, []);
  return reduced;
}

// The bubbles' phase, from 0 to 1, advanced by animation frames while moving.
function usePhase(moving: boolean): number {
  const [phase, setPhase] = useState(0);
  useEffect(() => {
    if (!moving) return;
    let frame = 0;
    const start = performance.now();
    const step = (at: number) => {
      setPhase(((at - start) % BUBBLE_CYCLE_MS) / BUBBLE_CYCLE_MS);
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [moving]);
  return phase;
}

const initial = (alias: string) => (Array.from(alias.trim())[0] ?? "?").toUpperCase();

export interface LiveMapViewProps {
  map: LiveMap;
  focusName: string | null;
  loading: boolean;
  onFocus(id: string | null): void;
  onOpenChat?(alias: string): void;
}

export function LiveMapView({ map, focusName, loading, onFocus, onOpenChat }: LiveMapViewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const reduced = useReducedMotion();
  const [paused, setPaused] = useState(false);
  const moving = !reduced && !paused && map.arrows.length > 0;
  const phase = usePhase(moving);

  const layout = useMemo(() => {
    const centres = clusterCentres(map.clusters.length, W, H);
    const places = new Map<string, { at: Point; radius: number; cluster: MapCluster; colour: string; dots: Point[] }>();
    map.clusters.forEach((cluster, i) => {
      const { offsets, radius } = dotOffsets(Math.min(MAX_DOTS, cluster.dots.length));
      places.set(cluster.id, { at: centres[i], radius: Math.max(radius, 34), cluster, colour: SHOWCASE_COLOURS[i % SHOWCASE_COLOURS.length], dots: offsets });
    });
    return places;
  }, [map.clusters]);
  const core = { x: W / 2, y: H / 2 };
  const ends = (id: string) => (id === MAP_CORE ? { at: core, radius: CORE_R } : layout.get(id));
  const total = map.arrows.reduce((n, a) => n + a.count, 0);

  return (
    <div data-testid="org-map" data-paused={paused || reduced ? "true" : undefined} style={{ ...cardStyle(), padding: "14px 16px", display: "flex", flexDirection: "column", gap: 10 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 12, flexWrap: "wrap" }}>
        <div style={{ flex: 1, minWidth: 220, display: "flex", flexDirection: "column", gap: 2 }}>
          <span style={{ fontSize: 14.5, fontWeight: 650 }}>{focusName ?? t("agentOrg.map.title")}</span>
          <span style={{ fontSize: 12, color: c.textSecondary }}>{t("agentOrg.map.hint")}</span>
        </div>
        {focusName !== null ? (
          <OrgButton testId="org-map-all" onPress={() => onFocus(null)}>
            {t("agentOrg.map.all")}
          </OrgButton>
        ) : null}
        <OrgButton testId="org-map-pause" onPress={() => setPaused((p) => !p)} disabled={reduced}>
          {paused || reduced ? t("agentOrg.map.resume") : t("agentOrg.map.pause")}
        </OrgButton>
      </div>
      {map.clusters.length === 0 ? (
        <div style={{ padding: "48px 0", textAlign: "center", fontSize: 13, color: c.textSecondary }}>{t("agentOrg.map.empty")}</div>
      ) : (
        <svg viewBox={`0 0 ${W} ${H}`} role="img" aria-label={t("agentOrg.map.title")} style={{ width: "100%", height: "auto", maxHeight: 500, display: "block", fontFamily: UI_FONT_FAMILY }}>
          <defs>
            <marker id="org-map-head" viewBox="0 0 10 10" refX="8" refY="5" markerWidth="5" markerHeight="5" orient="auto-start-reverse">
              <path d="M0 0 L10 5 L0 10 z" fill={c.accent} />
            </marker>
          </defs>
          {map.arrows.map((arrow) => {
            const a = ends(arrow.from);
            const b = ends(arrow.to);
            if (!a || !b) return null;
            const [p, q] = trimmed(a.at, b.at, a.radius + 4, b.radius + 8);
            const k = curveControl(p, q);
            const mid = curvePoint(p, q, 0.5);
            return (
              <g key={`${arrow.from}>${arrow.to}`} data-testid="org-map-arrow" data-from={arrow.from} data-to={arrow.to} data-count={arrow.count}>
                <title>{t("agentOrg.map.arrow", { from: arrow.from === MAP_CORE ? t("agentOrg.map.core") : (layout.get(arrow.from)?.cluster.name ?? ""), to: layout.get(arrow.to)?.cluster.name ?? "", count: arrow.count })}</title>
                <path d={`M${p.x} ${p.y} Q${k.x} ${k.y} ${q.x} ${q.y}`} fill="none" stroke={c.accent} strokeOpacity={0.55} strokeWidth={arrowWidth(arrow.count)} strokeLinecap="round" markerEnd="url(#org-map-head)" />
                <g transform={`translate(${mid.x} ${mid.y})`}>
                  <rect x={-13} y={-10} width={26} height={20} rx={10} fill={c.card} stroke={c.border} />
                  <text textAnchor="middle" dy="4.5" fontSize="12" fontWeight={650} fill={c.text}>
                    {arrow.count}
                  </text>
                </g>
              </g>
            );
          })}
          {map.arrows.slice(0, MAX_BUBBLES).map((arrow, i) => {
            const a = ends(arrow.from);
            const b = ends(arrow.to);
            if (!a || !b) return null;
            const [p, q] = trimmed(a.at, b.at, a.radius + 4, b.radius + 8);
            const at = curvePoint(p, q, moving ? (phase + i * 0.19) % 1 : 0.78);
            return <circle key={`bubble-${arrow.from}>${arrow.to}`} cx={at.x} cy={at.y} r={5.5} fill={c.accent} stroke={c.card} strokeWidth={2} />;
          })}

          <g data-testid="org-map-core">
            <circle cx={core.x} cy={core.y} r={CORE_R} fill={`color-mix(in srgb, ${c.accent} 14%, ${c.card})`} stroke={c.accent} strokeOpacity={0.5} strokeDasharray="4 4" />
            <text x={core.x} y={core.y + 4} textAnchor="middle" fontSize="11.5" fontWeight={600} fill={c.text}>
              {t("agentOrg.map.core")}
            </text>
          </g>

          {[...layout.values()].map(({ at, radius, cluster, colour, dots }) => {
            const extra = cluster.dots.length - dots.length;
            return (
              <g key={cluster.id} data-testid="org-map-cluster" data-cluster-id={cluster.id}>
                <circle
                  cx={at.x}
                  cy={at.y}
                  r={radius}
                  fill={`color-mix(in srgb, ${colour} 13%, ${c.card})`}
                  stroke={colour}
                  strokeOpacity={0.6}
                  strokeWidth={1.5}
                  onClick={cluster.drillable ? () => onFocus(cluster.id) : undefined}
                  style={{ cursor: cluster.drillable ? "pointer" : "default" }}
                />
                {cluster.dots.slice(0, dots.length).map((dot, i) => (
                  <g
                    key={dot.nodeId}
                    role="button"
                    tabIndex={0}
                    aria-label={t("agentOrg.map.openChat", { alias: dot.alias })}
                    data-testid="org-map-agent"
                    data-alias={dot.alias}
                    onClick={() => onOpenChat?.(dot.alias)}
                    onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && onOpenChat?.(dot.alias)}
                    style={{ cursor: onOpenChat ? "pointer" : "default" }}
                  >
                    <title>{dot.alias}</title>
                    <circle cx={at.x + dots[i].x} cy={at.y + dots[i].y} r={MAP_DOT_R} fill={colour} stroke={c.card} strokeWidth={2} />
                    <text x={at.x + dots[i].x} y={at.y + dots[i].y + 4} textAnchor="middle" fontSize="10.5" fontWeight={650} fill="#ffffff" pointerEvents="none">
                      {initial(dot.alias)}
                    </text>
                    {dot.live ? <circle cx={at.x + dots[i].x + 8} cy={at.y + dots[i].y + 8} r={3.6} fill={c.running} stroke={c.card} strokeWidth={1.5} pointerEvents="none" /> : null}
                  </g>
                ))}
                <text
                  x={at.x}
                  y={at.y + radius + 18}
                  textAnchor="middle"
                  fontSize="13"
                  fontWeight={650}
                  fill={cluster.drillable ? c.accent : c.text}
                  role={cluster.drillable ? "button" : undefined}
                  tabIndex={cluster.drillable ? 0 : undefined}
                  aria-label={cluster.drillable ? t("agentOrg.map.look", { name: cluster.name }) : undefined}
                  data-testid={cluster.drillable ? "org-map-drill" : undefined}
                  onClick={cluster.drillable ? () => onFocus(cluster.id) : undefined}
                  onKeyDown={cluster.drillable ? (e) => (e.key === "Enter" || e.key === " ") && onFocus(cluster.id) : undefined}
                  style={{ cursor: cluster.drillable ? "pointer" : "default" }}
                >
                  {cluster.name}
                  {cluster.drillable ? " ›" : ""}
                </text>
                <text data-testid="org-map-cluster-counts" x={at.x} y={at.y + radius + 34} textAnchor="middle" fontSize="11.5" fill={c.textSecondary}>
                  {t("agentOrg.showcase.columnCounts", { agents: cluster.dots.length, running: cluster.running }) + (extra > 0 ? ` · ${t("agentOrg.map.more", { count: extra })}` : "")}
                </text>
              </g>
            );
          })}
        </svg>
      )}
      <div data-testid="org-map-traffic" style={{ fontSize: 12.5, color: c.textSecondary }}>
        {loading ? t("agentOrg.map.loading") : total === 0 ? t("agentOrg.map.quiet") : t("agentOrg.map.traffic", { count: total })}
      </div>
    </div>
  );
}
