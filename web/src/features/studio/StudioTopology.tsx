// The collaboration canvas: the commander in the middle, the teams around it
// in a grid of one to four columns, each member an avatar with its progress
// ring, and the hand-offs between them as lines with their counts.
import { useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { commanderOf, groupInnerColumns, summariseLinks, topologyColumns, type LinkKind, type StudioLink, type StudioMember } from "./studioModel";
import { stateHue } from "./studioTheme";

const CELL = 92;
const GROUP_GAP = 28;
const HEAD = 26;
// Room beside the grid for the labels of outward lines.
const MARGIN = 110;
const KINDS: LinkKind[] = ["dispatch", "ack", "push", "merge"];

// Nearly half way down the line, on its outer side, so labels of lines leaving
// one avatar to either side do not cover each other.
function labelAt(a: { x: number; y: number }, z: { x: number; y: number }) {
  const [hi, lo] = a.y <= z.y ? [a, z] : [z, a];
  const x = hi.x + (lo.x - hi.x) * 0.45;
  const y = hi.y + (lo.y - hi.y) * 0.45 + 4;
  return lo.x < hi.x ? { x: x - 8, y, textAnchor: "end" as const } : { x: x + 8, y, textAnchor: "start" as const };
}

export interface TopologyGroup {
  id: string;
  name: string;
}

// `focused`: the member whose drawer is open; a click on empty canvas closes
// it. `stale`: the data is from the last good read, so a working member is
// only known to have been working then.
export function StudioTopology({ members, groups, links, onPick, focused = null, onBlank, stale = false }: { members: StudioMember[]; groups: TopologyGroup[]; links: StudioLink[]; onPick(id: string): void; focused?: StudioMember | null; onBlank?: () => void; stale?: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [zoom, setZoom] = useState(1);
  const commander = commanderOf(members, links);
  const rest = members.filter((m) => m !== commander);
  const known = new Map(groups.map((g) => [g.id, g]));
  const buckets = new Map<string, StudioMember[]>();
  for (const m of rest) {
    const key = m.departmentId && known.has(m.departmentId) ? m.departmentId : "";
    buckets.set(key, [...(buckets.get(key) ?? []), m]);
  }
  const shown = [...buckets.entries()].map(([id, list]) => ({ id, name: id ? known.get(id)!.name : groups.length ? t("studio.ungrouped") : t("studio.coreGroup"), list }));
  const cols = topologyColumns(shown.length);
  const boxes = shown.map((g) => {
    const inner = groupInnerColumns(g.list.length);
    return { ...g, inner, w: inner * CELL, h: HEAD + Math.ceil(g.list.length / inner) * CELL };
  });
  const colWidth = Math.max(CELL, ...boxes.map((b) => b.w));
  const rows = Math.ceil(boxes.length / cols);
  const rowHeights = Array.from({ length: rows }, (_, r) => Math.max(0, ...boxes.slice(r * cols, r * cols + cols).map((b) => b.h)));
  const top = commander ? CELL + GROUP_GAP : 0;
  const gridWidth = cols * colWidth + (cols - 1) * GROUP_GAP;
  const width = Math.max(CELL * 2, gridWidth);
  const left = (width - gridWidth) / 2;
  const height = top + rowHeights.reduce((a, b) => a + b + GROUP_GAP, 0);
  const spots = new Map<string, { x: number; y: number }>();
  if (commander) spots.set(commander.alias, { x: width / 2, y: CELL / 2 });
  let y = top;
  boxes.forEach((b, i) => {
    const row = Math.floor(i / cols);
    if (i % cols === 0 && i > 0) y += rowHeights[row - 1] + GROUP_GAP;
    const x0 = left + (i % cols) * (colWidth + GROUP_GAP);
    Object.assign(b, { x: x0, y });
    b.list.forEach((m, j) => spots.set(m.alias, { x: x0 + (j % b.inner) * CELL + CELL / 2, y: y + HEAD + Math.floor(j / b.inner) * CELL + CELL / 2 - 8 }));
  });
  // One line per pair: a hand-off and its reply back share it.
  const pairs = new Map<string, { from: string; to: string; counts: Partial<Record<LinkKind, number>> }>();
  for (const l of summariseLinks(links)) {
    if (!spots.has(l.from) || !spots.has(l.to) || l.from === l.to) continue;
    const key = [l.from, l.to].sort().join("\n");
    const entry = pairs.get(key) ?? { from: l.from, to: l.to, counts: {} };
    for (const k of KINDS) if (l.counts[k]) entry.counts[k] = (entry.counts[k] ?? 0) + l.counts[k]!;
    pairs.set(key, entry);
  }
  const groupOf = new Map<string, string>();
  for (const b of boxes) for (const m of b.list) groupOf.set(m.alias, b.id);
  // The commander stands above the teams: its lines are not across them.
  const across = (l: { from: string; to: string }) => groupOf.has(l.from) && groupOf.has(l.to) && groupOf.get(l.from) !== groupOf.get(l.to);
  const lines = [...pairs.values()];
  const anyAcross = lines.some(across);
  const all = commander ? [commander, ...rest] : rest;
  return (
    <div data-testid="studio-topology" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", gap: 6, alignItems: "center", fontSize: 12, color: c.textMuted }}>
        <span data-testid="studio-topology-hint">{focused ? t("studio.focused", { name: focused.displayName }) : t("studio.topologyHint")}</span>
        {anyAcross ? (
          <span data-testid="studio-cross-legend" style={{ display: "inline-flex", alignItems: "center", gap: 4 }}>
            <svg width={18} height={6} aria-hidden="true">
              <line x1={0} y1={3} x2={18} y2={3} stroke={c.accent} strokeWidth={1.6} strokeDasharray="4 3" />
            </svg>
            {t("studio.crossGroup")}
          </span>
        ) : null}
        <span style={{ flex: 1 }} />
        {(
          [
            ["zoomOut", () => setZoom((z) => Math.max(0.6, z / 1.2))],
            ["zoomFit", () => setZoom(1)],
            ["zoomIn", () => setZoom((z) => Math.min(2, z * 1.2))],
          ] as const
        ).map(([key, run]) => (
          <button key={key} type="button" onClick={run} style={{ padding: "2px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: "transparent", color: c.textSecondary, fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}>
            {t(`studio.${key}`)}
          </button>
        ))}
      </div>
      <div style={{ overflow: "auto", borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, padding: 16 }}>
        <svg role="img" aria-label={t("studio.canvasTitle")} onClick={(e) => (focused && onBlank && !(e.target as Element).closest("[data-testid=studio-member]") ? onBlank() : undefined)} width={(width + 2 * MARGIN) * zoom} height={height * zoom} viewBox={`${-MARGIN} 0 ${width + 2 * MARGIN} ${height}`} style={{ display: "block", margin: "0 auto", fontFamily: UI_FONT_FAMILY }}>
          {boxes.map((b) => {
            const at = b as typeof b & { x: number; y: number };
            return (
              <g key={b.id || "_"}>
                <rect x={at.x} y={at.y} width={b.w} height={b.h - 8} rx={12} fill={`color-mix(in srgb, ${c.text} 4%, transparent)`} />
                <text x={at.x + 10} y={at.y + 17} fontSize={12} fontWeight={620} fill={c.textSecondary}>
                  {b.name}
                </text>
              </g>
            );
          })}
          {lines.map((l) => {
            const a = spots.get(l.from)!;
            const z = spots.get(l.to)!;
            const label = KINDS.filter((k) => l.counts[k])
              .map((k) => t(`studio.link.${k}`, { count: l.counts[k]! }))
              .join(" · ");
            return (
              <g key={`${l.from}>${l.to}`} data-testid="studio-link">
                <line x1={a.x} y1={a.y} x2={z.x} y2={z.y} stroke={c.accent} strokeOpacity={0.45} strokeWidth={1.6} strokeDasharray={across(l) ? "5 4" : undefined} data-across={across(l) ? "true" : undefined} />
                <text {...labelAt(a, z)} fontSize={10.5} fill={c.accent} paintOrder="stroke" stroke={c.card} strokeWidth={3}>
                  {label}
                </text>
              </g>
            );
          })}
          {all.map((m) => {
            const p = spots.get(m.alias);
            if (!p) return null;
            const r = 22;
            const hue = stateHue(m.status);
            const circ = 2 * Math.PI * r;
            return (
              <g key={m.nodeId} data-testid="studio-member" data-alias={m.alias} data-status={m.status} role="button" tabIndex={0} onClick={() => onPick(m.nodeId)} onKeyDown={(e) => (e.key === "Enter" ? onPick(m.nodeId) : undefined)} style={{ cursor: "pointer" }}>
                <circle cx={p.x} cy={p.y} r={r} fill="none" stroke={focused?.nodeId === m.nodeId ? c.accent : `color-mix(in srgb, ${c.text} 10%, transparent)`} strokeWidth={focused?.nodeId === m.nodeId ? 5 : 3} />
                <circle cx={p.x} cy={p.y} r={r} fill="none" stroke={hue} strokeWidth={3} strokeLinecap="round" strokeDasharray={`${(circ * m.progressPct) / 100} ${circ}`} transform={`rotate(-90 ${p.x} ${p.y})`} />
                <circle cx={p.x} cy={p.y} r={17} fill={`color-mix(in srgb, ${hue} 18%, ${c.card})`} />
                <text x={p.x} y={p.y + 5} textAnchor="middle" fontSize={14} fontWeight={650} fill={c.text}>
                  {Array.from(m.displayName)[0]?.toUpperCase() ?? "?"}
                </text>
                <text x={p.x} y={p.y + r + 15} textAnchor="middle" fontSize={11.5} fill={c.text}>
                  {Array.from(m.displayName).slice(0, 10).join("")}
                </text>
                <text x={p.x} y={p.y + r + 28} textAnchor="middle" fontSize={10.5} fill={hue}>
                  {stale && m.status === "working" ? t("studio.state.lastWorking") : t(`studio.state.${m.status}`)}
                </text>
              </g>
            );
          })}
        </svg>
      </div>
    </div>
  );
}
