// The completion dashboard, computed from the board's tasks. Its columns
// follow the width of its own box, not the window.
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { localeOrder } from "#/hub/localeOrder";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { Column } from "#/hub/requirements/values/column";
import { COLUMN_TEXT, taskText } from "../../texts";
import { dateOfDay, dayOf, weekdayOfDay } from "../../time";
import { mdText, vt } from "../texts";
import { personNamer, type ViewProps } from "../viewProps";
import type { HubConfig } from "#/hub/config";
import { axisMax, computeDashboard, heatLevel, sortTagRows, tagStatusBoard, type DashPeriod } from "./dashboardModel";
import { heatPalette } from "./heatColors";
import { dashboardFromStats, usableTagStatus } from "./hubStats";
import { useDashboardSource, type DashData } from "./useDashboardSource";

const PERIODS: readonly DashPeriod[] = ["today", "week", "month", "all"];
const TREND_DAYS = 30;
const TAGS_FIRST = 10;
const HEAT_CELL = 16;
const kept: { period: DashPeriod } = { period: "week" };

const pad = (n: number) => String(n).padStart(2, "0");
const clock = (ms: number) => {
  const t = new Date(ms);
  return `${pad(t.getHours())}:${pad(t.getMinutes())}`;
};

const md = (day: number) => {
  const { m, d } = dateOfDay(day);
  return mdText(m, d);
};

function Card({ title, children, testId, wide }: { title: string; children: ReactNode; testId?: string; wide?: boolean }) {
  const c = theme.colors;
  return (
    <section data-testid={testId} style={{ gridColumn: wide ? "1 / -1" : undefined, border: `1px solid ${c.border}`, borderRadius: 12, padding: "12px 14px", background: c.card, minWidth: 0 }}>
      <div style={{ fontSize: 12, fontWeight: 600, color: c.textSecondary, marginBottom: 8 }}>{title}</div>
      {children}
    </section>
  );
}

export function DashboardView(props: ViewProps & { cfg?: HubConfig; onTagCell?(tag: string | null, status: Column): void }) {
  const c = theme.colors;
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(1000);
  const [period, setPeriod] = useState<DashPeriod>(kept.period);
  const [allTags, setAllTags] = useState(false);
  const [picked, setPicked] = useState<{ day: number; n: number } | null>(null);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    setWidth(el.clientWidth);
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  const source = useDashboardSource(props.cfg, props.capabilities.includes("stats"), period, props.projectFilter, props.now);
  // Without a Hub to read (a detached render), the board's own rows.
  const detached = useMemo<DashData>(() => ({ kind: "local", rows: props.allTasks, partial: props.truncated }), [props.allTasks, props.truncated]);
  const data = props.cfg ? source.data : detached;
  const d = useMemo(() => {
    if (!data) return null;
    if (data.kind === "hub") return dashboardFromStats(data.stats, { now: props.now, period });
    return computeDashboard(data.rows, { now: props.now, period, projectId: props.projectFilter, partial: data.partial });
  }, [data, props.now, period, props.projectFilter]);
  const tags = useMemo(() => {
    if (data?.kind === "hub") {
      const snapshot = usableTagStatus(data.stats.tagStatus, props.projectFilter);
      if (snapshot) return { rows: sortTagRows(snapshot.rows, localeOrder.compare), visible: snapshot.visible, partial: false };
      return { ...tagStatusBoard(props.allTasks, props.projectFilter, localeOrder.compare), partial: true };
    }
    return { ...tagStatusBoard(data?.rows ?? [], props.projectFilter, localeOrder.compare), partial: data?.partial ?? false };
  }, [data, props.allTasks, props.projectFilter]);
  const nameOf = useMemo(() => personNamer(props.people), [props.people]);
  const projectName = (id: string | null) => (id ? (props.projects?.find((p) => p.id === id)?.name ?? id) : vt("dash.noProject"));
  const cols = width >= 920 ? 3 : width >= 640 ? 2 : 1;
  const today = dayOf(props.now);
  const palette = heatPalette(c.text, c.card);
  const periodText = vt(`dash.period.${period}`);

  const retryButton = (
    <button type="button" data-testid="task-dash-retry" onClick={source.retry} style={{ marginLeft: 8, padding: "2px 10px", borderRadius: 6, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" }}>
      {vt("dash.retry")}
    </button>
  );
  if (!d) {
    return (
      <div ref={box} data-testid="task-dashboard-view" data-columns={cols} style={{ flex: 1, minHeight: 0, overflow: "auto", paddingBottom: 16 }}>
        <div data-testid="task-dash-placeholder" role={source.failed ? "alert" : "status"} style={{ margin: "80px auto", maxWidth: 420, textAlign: "center", fontSize: 13, lineHeight: "22px", color: c.textSecondary }}>
          {source.failed ? (
            <>
              <div>{vt("dash.failed", { msg: taskText(source.failed) })}</div>
              <div style={{ marginTop: 10 }}>{retryButton}</div>
            </>
          ) : (
            <>
              <div>{vt("dash.loading")}</div>
              {source.slow ? <div data-testid="task-dash-waiting" style={{ marginTop: 6, color: c.textMuted }}>{vt("dash.waiting")}</div> : null}
            </>
          )}
        </div>
      </div>
    );
  }
  // Shown data that is older than what the user asked for, or being replaced.
  const staleFor = data?.kind === "hub" && data.period !== period;
  const staleNote = source.at === null ? null : source.failed ? vt("dash.updateFailed", { time: clock(source.at) }) : source.slow || staleFor ? vt("dash.updating", { time: clock(source.at) }) : null;

  const trend = d.daily.slice(-TREND_DAYS);
  const trendMax = axisMax(Math.max(0, ...trend));
  // As many weeks as the row holds; the heat map always spans the whole row.
  const heatWeeks = Math.max(8, Math.min(53, Math.floor((width - 30) / HEAT_CELL)));
  const heatStart = today - weekdayOfDay(today) - (heatWeeks - 1) * 7;
  const heatMax = Math.max(0, ...d.daily.slice(heatStart - d.firstDay));
  const change = d.headline.change;
  const badge = (text: string) => (
    <span style={{ marginLeft: 6, padding: "1px 6px", borderRadius: 4, fontSize: 11, fontWeight: 500, background: `${c.blocked}1f`, color: c.blocked }}>{text}</span>
  );
  const big = { fontSize: 28, fontWeight: 700, color: c.text, lineHeight: "34px" } as const;
  const sub = { fontSize: 12, color: c.textMuted, marginTop: 4 } as const;
  const shownTags = allTags ? tags.rows : tags.rows.slice(0, TAGS_FIRST);

  return (
    <div ref={box} data-testid="task-dashboard-view" data-columns={cols} style={{ flex: 1, minHeight: 0, overflow: "auto", paddingBottom: 16 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6, marginBottom: 10, flexWrap: "wrap" }}>
        {PERIODS.map((p) => (
          <button
            type="button"
            key={p}
            data-testid={`task-dash-period-${p}`}
            aria-pressed={p === period}
            onClick={() => {
              kept.period = p;
              setPeriod(p);
            }}
            style={{ padding: "4px 12px", borderRadius: 999, border: `1px solid ${p === period ? c.accent : c.border}`, background: p === period ? `${c.accent}14` : c.card, color: p === period ? c.accent : c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" }}
          >
            {vt(`dash.period.${p}`)}
          </button>
        ))}
        {d.approx ? <span style={{ fontSize: 12, color: c.textMuted, marginLeft: 8 }}>{vt("dash.approxNote")}</span> : null}
        {d.partial ? <span style={{ fontSize: 12, color: c.textMuted, marginLeft: 8 }}>{vt("dash.partialNote")}</span> : null}
        {staleNote ? (
          <span data-testid="task-dash-stale" role="status" style={{ fontSize: 12, color: source.failed ? c.failed : c.textMuted, marginLeft: "auto", display: "inline-flex", alignItems: "center" }}>
            {staleNote}
            {source.failed ? retryButton : null}
          </span>
        ) : null}
      </div>
      <div style={{ display: "grid", gridTemplateColumns: `repeat(${cols === 1 ? 2 : 4}, minmax(0, 1fr))`, gap: 12, marginBottom: 12 }}>
        <Card title={vt(`dash.headline.${period}`)} testId="task-dash-headline">
          <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
            <span data-testid="task-dash-headline-value" style={big}>
              {d.headline.value}
            </span>
            {change !== null ? (
              <span data-testid="task-dash-change" style={{ fontSize: 13, fontWeight: 600, color: change >= 0 ? c.running : c.failed }}>
                {vt("dash.change", { sign: change > 0 ? "+" : "", n: change })}
              </span>
            ) : null}
            {d.approx ? badge(vt("dash.approxBadge")) : null}
            {d.partial ? badge(vt("dash.partialBadge")) : null}
          </div>
          <div style={sub}>
            {period === "today" ? vt("dash.yesterday", { n: d.doneYesterday }) : period === "week" ? vt("dash.lastWeek", { n: d.doneLastWeek }) : vt("dash.perDay", { n: Math.round((d.headline.value / Math.max(1, period === "month" ? dateOfDay(today).d : d.daily.length)) * 10) / 10 })}
          </div>
        </Card>
        <Card title={vt("dash.rate")} testId="task-dash-rate">
          <div style={big}>{d.completionRate === null ? "—" : `${Math.round(d.completionRate * 100)}%`}</div>
          <div style={sub}>{d.created ? vt("dash.rateDetail", { period: periodText, created: d.created, done: d.createdDone }) : vt("dash.rateNone", { period: periodText })}</div>
        </Card>
        <Card title={vt("dash.doing")} testId="task-dash-doing">
          <div data-testid="task-dash-doing-value" style={big}>
            {d.doing}
          </div>
          <div style={sub}>{vt("dash.doingHint")}</div>
        </Card>
        <Card title={vt("dash.created")} testId="task-dash-created">
          <div style={big}>{d.created}</div>
          <div style={sub}>{periodText}</div>
        </Card>
      </div>
      <div style={{ display: "grid", gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))`, gap: 12 }}>
        <Card title={vt("dash.trend")} testId="task-dash-trend" wide={cols > 1}>
          <svg width="100%" height={120} viewBox={`0 0 ${TREND_DAYS * 20 + 30} 120`} preserveAspectRatio="none" role="img" aria-label={vt("dash.trend")}>
            {[trendMax, trendMax / 2, 0].map((v) => {
              const y = 8 + (1 - v / trendMax) * 92;
              return (
                <g key={v}>
                  <line x1={30} x2={TREND_DAYS * 20 + 30} y1={y} y2={y} stroke={c.border} strokeDasharray={v ? "3 3" : undefined} />
                  <text x={24} y={y + 4} fontSize={10} textAnchor="end" fill={c.textMuted} fontFamily={UI_FONT_FAMILY}>
                    {v}
                  </text>
                </g>
              );
            })}
            {trend.map((n, i) => {
              const day = today - TREND_DAYS + 1 + i;
              const h = (n / trendMax) * 92;
              return (
                <rect key={i} x={34 + i * 20} y={100 - h} width={14} height={Math.max(h, n ? 2 : 0)} rx={2} fill={c.accent} opacity={day === today ? 1 : 0.75} onClick={() => setPicked({ day, n })} style={{ cursor: "pointer" }}>
                  <title>{vt("dash.bar", { date: md(day), n })}</title>
                </rect>
              );
            })}
          </svg>
          <div style={sub}>{picked ? vt("dash.bar", { date: md(picked.day), n: picked.n }) : `${vt("dash.trendHint")} · ${vt("dash.total", { n: trend.reduce((a, b) => a + b, 0) })}`}</div>
        </Card>
        <Card title={vt("dash.heat", { weeks: heatWeeks })} testId="task-dash-heat" wide>
          <svg width={heatWeeks * HEAT_CELL} height={7 * HEAT_CELL} role="img" aria-label={vt("dash.heat", { weeks: heatWeeks })}>
            {Array.from({ length: heatWeeks * 7 }, (_, i) => {
              const day = heatStart + i;
              if (day > today) return null;
              const n = d.daily[day - d.firstDay] ?? 0;
              const level = heatLevel(n, heatMax);
              return (
                <rect key={day} x={Math.floor(i / 7) * HEAT_CELL} y={(i % 7) * HEAT_CELL} width={HEAT_CELL - 3} height={HEAT_CELL - 3} rx={2} fill={level ? palette[level - 1] : c.border} onClick={() => setPicked({ day, n })} style={{ cursor: "pointer" }}>
                  <title>{vt("dash.bar", { date: md(day), n })}</title>
                </rect>
              );
            })}
          </svg>
          <div style={{ ...sub, display: "flex", alignItems: "center", gap: 4 }}>
            <span>{vt("dash.heatHint")}</span>
            <span style={{ marginLeft: "auto" }}>{vt("dash.less")}</span>
            {[c.border, ...palette].map((col) => (
              <span key={col} style={{ width: 10, height: 10, borderRadius: 2, background: col }} />
            ))}
            <span>{vt("dash.moreHeat")}</span>
          </div>
        </Card>
        <Card title={vt("dash.streak")} testId="task-dash-streak">
          <div style={big}>{vt("dash.days", { n: d.streak.current })}</div>
          <div style={sub}>
            {vt("dash.longest")} · {vt("dash.days", { n: d.streak.longest })}
          </div>
        </Card>
        <Card title={vt("dash.busiest")}>
          <div style={{ ...big, fontSize: 20 }}>{d.busiest ? vt("dash.busiestValue", { n: d.busiest.n, md: md(d.busiest.day) }) : "—"}</div>
          <div style={sub}>
            {vt("dash.agentShare")} · {d.agentShare === null ? "—" : `${Math.round(d.agentShare * 100)}%`}
          </div>
        </Card>
        <Card title={vt("dash.leaders")}>
          {d.leaders.length ? (
            d.leaders.slice(0, 5).map((l) => (
              <div key={`${l.person.kind}:${l.person.id}`} style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, padding: "3px 0" }}>
                <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{nameOf(l.person)}</span>
                <Spark values={l.spark} color={c.accent} />
                <span style={{ fontWeight: 600, minWidth: 20, textAlign: "right" }}>{l.n}</span>
              </div>
            ))
          ) : (
            <div style={sub}>{vt("dash.recentNone")}</div>
          )}
        </Card>
        <Card title={vt("dash.projects")} testId="task-dash-projects">
          {d.byProject.length ? (
            d.byProject.map((p) => {
              const total = d.byProject.reduce((a, b) => a + b.n, 0);
              return (
                <div key={p.projectId ?? ""} style={{ fontSize: 13, padding: "3px 0" }}>
                  <div style={{ display: "flex" }}>
                    <span style={{ flex: 1 }}>{projectName(p.projectId)}</span>
                    <span style={{ fontWeight: 600 }}>{p.n}</span>
                  </div>
                  <div style={{ height: 4, borderRadius: 2, background: c.border, marginTop: 3 }}>
                    <div style={{ width: `${(p.n / total) * 100}%`, height: 4, borderRadius: 2, background: props.projects?.find((x) => x.id === p.projectId)?.color ?? c.textMuted }} />
                  </div>
                </div>
              );
            })
          ) : (
            <div style={sub}>{vt("dash.recentNone")}</div>
          )}
        </Card>
        <Card title={vt("dash.recent")} testId="task-dash-recent" wide={cols === 2}>
          {d.recent.length ? (
            d.recent.slice(0, 6).map((r) => {
              // A completion the board does not hold (archived, or beyond its page) is shown, not opened.
              const held = props.allTasks.find((t) => t.id === r.id);
              return (
              <button type="button" key={r.id} disabled={!held} onClick={() => held && props.onOpen(held)} style={{ display: "flex", gap: 8, width: "100%", padding: "4px 0", border: "none", background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: held ? "pointer" : "default", textAlign: "left" }}>
                <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{r.name}</span>
                <span style={{ color: c.textMuted, flex: "none" }}>{md(r.day)}</span>
              </button>
              );
            })
          ) : (
            <div style={sub}>{vt("dash.recentNone")}</div>
          )}
          {d.recent.length > 6 ? <div style={sub}>{vt("dash.recentMore", { n: d.recent.length })}</div> : null}
        </Card>
        <Card title={vt("dash.tags")} testId="task-dash-tags" wide>
          <div style={{ ...sub, marginTop: -4, marginBottom: 8 }}>
            {tags.partial ? vt("dash.tagsPartial", { n: tags.visible }) : vt("dash.tagsScope", { n: tags.visible })} · {vt("dash.tagsSort")}
            {tags.partial ? badge(vt("dash.tagsPartialBadge", { n: tags.visible })) : null}
          </div>
          {tags.rows.length ? (
            <div role="table" style={{ display: "grid", gridTemplateColumns: "minmax(120px, 2fr) repeat(4, minmax(60px, 1fr))", fontSize: 13 }}>
              <div role="row" style={{ display: "contents", color: c.textSecondary }}>
                <div role="columnheader" style={{ padding: "4px 0", fontSize: 12 }}>
                  {vt("dash.tag")}
                </div>
                {(["pool", "doing", "done", "abandoned"] as const).map((col) => (
                  <div role="columnheader" key={col} style={{ padding: "4px 0", fontSize: 12, textAlign: "right" }}>
                    {taskText(COLUMN_TEXT[col])}
                  </div>
                ))}
              </div>
              {shownTags.map((row) => {
                const name = row.tag ?? vt("dash.untagged");
                return (
                  <div role="row" key={row.tag ?? ""} data-testid="task-dash-tag-row" style={{ display: "contents" }}>
                    <div role="cell" style={{ padding: "5px 0", borderTop: `1px solid ${c.border}`, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", color: row.tag ? c.text : c.textSecondary }}>
                      {name}
                    </div>
                    {(["pool", "doing", "done", "abandoned"] as const).map((col) => (
                      <div role="cell" key={col} style={{ padding: "5px 0", borderTop: `1px solid ${c.border}`, textAlign: "right" }}>
                        <button
                          type="button"
                          aria-label={vt("dash.tagCell", { tag: name, status: taskText(COLUMN_TEXT[col]), n: row[col] })}
                          disabled={!row[col] || !props.onTagCell}
                          onClick={() => props.onTagCell?.(row.tag, col)}
                          style={{ border: "none", background: "transparent", padding: 0, fontFamily: UI_FONT_FAMILY, fontSize: 13, fontWeight: row[col] ? 600 : 400, color: row[col] ? (col === "doing" ? c.accent : c.text) : c.textMuted, cursor: row[col] && props.onTagCell ? "pointer" : "default" }}
                        >
                          {row[col]}
                        </button>
                      </div>
                    ))}
                  </div>
                );
              })}
            </div>
          ) : (
            <div style={sub}>{vt("dash.tagsNone")}</div>
          )}
          {tags.rows.length > TAGS_FIRST ? (
            <button type="button" onClick={() => setAllTags((v) => !v)} style={{ marginTop: 8, border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer", padding: 0 }}>
              {allTags ? vt("dash.tagsFirst") : vt("dash.tagsAll", { n: tags.rows.length })}
            </button>
          ) : null}
        </Card>
      </div>
    </div>
  );
}

function Spark({ values, color }: { values: readonly number[]; color: string }) {
  const max = Math.max(1, ...values);
  const pts = values.map((v, i) => `${i * 5},${16 - (v / max) * 14}`).join(" ");
  return (
    <svg width={values.length * 5} height={18} aria-hidden="true">
      <polyline points={pts} fill="none" stroke={color} strokeWidth={1.5} />
    </svg>
  );
}
