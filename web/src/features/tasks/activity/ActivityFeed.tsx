// The Tasks screen's activity section: the network's task events of the
// last seven days, followed every 20 seconds, paged back on demand, changes
// by one person collapsed, grouped by day, filtered by type and by "mine".
import { useMemo, useState, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchRequirementEvents } from "#/hub/requirements/client";
import { personKey, type Person } from "#/hub/requirements/rows";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { SelectPicker } from "../board/SelectPicker";
import { COLUMN_TEXT, taskText } from "../texts";
import { useTaskBoard } from "../store/boardStore";
import { dt } from "../detail/texts";
import { readEventsReply, type TaskEvent } from "./events";
import {
  ACTIVITY_REFRESH_MS,
  ACTIVITY_TYPES,
  applyRead,
  collapseRows,
  describeEvent,
  feedEvents,
  fieldName,
  fieldSummary,
  filterEvents,
  groupByDay,
  nextRead,
  noFeedFilter,
  NO_PROJECT_FILTER,
  olderRead,
  tally,
  type ActivityRow,
  type FeedFilter,
  type FeedRead,
  type FeedState,
} from "./feed";

// Per board scope (which holds the token): memory only, kept while the
// screen lives so a return shows the last list at once.
const feeds = new Map<string, FeedState>();
const filters = new Map<string, FeedFilter>();

const FIELD_KEY: Readonly<Record<string, string>> = {
  状态: "status", 标题: "title", 优先级: "priority", 预计完成: "due", 开始: "start", "负责人(旧)": "assignee", 负责人: "owner",
  "负责 Agent": "agent", 参与人: "participants", 标签: "tags", 检查项: "checklist", 描述: "description", 项目: "project", 父任务: "parent", 归档: "archived", 其他: "other",
};
const fieldText = (zh: string) => dt(`act.f.${FIELD_KEY[zh] ?? "other"}`);
const WEEKDAY_KEY: Readonly<Record<string, string>> = { 周一: "mon", 周二: "tue", 周三: "wed", 周四: "thu", 周五: "fri", 周六: "sat", 周日: "sun" };
const dayText = (day: string) => (day === "今天" ? dt("act.today") : day === "昨天" ? dt("act.yesterday") : WEEKDAY_KEY[day] ? dt(`act.weekday.${WEEKDAY_KEY[day]}`) : day);
const hhmm = (ms: number) => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

export function ActivityFeed({ cfg, scope, onOpen }: { cfg: HubConfig; scope: string; onOpen(taskId: string): void }) {
  const c = theme.colors;
  const [feed, setFeed] = useState<FeedState | null>(() => feeds.get(scope) ?? null);
  const [filter, setFilterState] = useState<FeedFilter>(() => filters.get(scope) ?? noFeedFilter());
  const [error, setError] = useState<string | null>(null);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [turn, setTurn] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const items = useTaskBoard((s) => s.items);
  const people = useTaskBoard((s) => s.people);
  const meId = useTaskBoard((s) => s.meId);
  const projects = useTaskBoard((s) => s.projects);

  const keep = (next: FeedState | null) => {
    if (next) feeds.set(scope, next);
    else feeds.delete(scope);
    setFeed(next);
  };
  const read = async (state: FeedState | null, r: FeedRead) =>
    applyRead(state, r, readEventsReply(await fetchRequirementEvents(cfg, { limit: r.limit, since: r.since, cursor: r.cursor })));

  usePoll(
    async () => {
      try {
        const state = feeds.get(scope) ?? null;
        let next = await read(state, nextRead(state, Date.now()));
        // A follow-up that has more would leave a hole: the window again.
        if (!next) next = await read(null, nextRead(null, Date.now()));
        keep(next);
        setNow(Date.now());
        setError(null);
      } catch (e) {
        setError(e instanceof Error ? e.message : String(e));
      }
    },
    ACTIVITY_REFRESH_MS,
    [scope, turn],
  );

  const setFilter = (next: FeedFilter) => {
    filters.set(scope, next);
    setFilterState(next);
  };
  const all = useMemo(() => feedEvents(feed), [feed]);
  const shown = useMemo(() => {
    const byId = new Map(items.map((t) => [t.id, t]));
    const projectSet = (id: string) => {
      const out = new Set([id]);
      let grew = true;
      while (grew) {
        grew = false;
        for (const p of projects ?? []) if (p.parentId && out.has(p.parentId) && !out.has(p.id)) grew = out.add(p.id) !== null;
      }
      return out;
    };
    return filterEvents(all, filter, { meKey: meId ? `user:${meId}` : null, taskOf: (id) => byId.get(id), projectSet });
  }, [all, filter, items, meId, projects]);
  const rows = useMemo(() => collapseRows(shown), [shown]);
  const actors = useMemo(() => [...new Set(all.map((e) => personKey(e.actor)).filter(Boolean))], [all]);
  const days = useMemo(() => groupByDay(rows, now), [rows, now]);
  const count = tally(shown);
  const nameOf = (p: Person | null) => (p ? (people.find((q) => personKey(q) === personKey(p))?.name ?? p.id) : dt("act.someone"));
  const titleOf = (e: TaskEvent) => items.find((t) => t.id === e.requirementId)?.name ?? e.title ?? e.requirementId;
  const valueOf = (field: string, v: string | null) => (v === null ? dt("act.none") : field === "column" && v in COLUMN_TEXT ? taskText(COLUMN_TEXT[v as keyof typeof COLUMN_TEXT]) : v);
  const projectName = (id: string | null) => (id ? (projects?.find((p) => p.id === id)?.name ?? id) : dt("act.none"));

  const describe = (e: TaskEvent): ReactNode => {
    const d = describeEvent(e);
    switch (d.kind) {
      case "text":
        return dt(d.text);
      case "comment":
        return (
          <>
            {dt("act.comment")} <span style={{ color: c.text }}>{d.text}</span>
          </>
        );
      case "column":
        return (
          <>
            {dt(d.text)} → {valueOf("column", d.to)}
          </>
        );
      case "value": {
        const q = (v: string | null) => (d.quoted && v !== null ? `“${valueOf(d.field, v)}”` : valueOf(d.field, v));
        return (
          <>
            {dt("act.setField", { field: fieldText(fieldName(d.field)) })} <s style={{ color: c.textMuted }}>{q(d.from)}</s> → {q(d.to)}
          </>
        );
      }
      case "person":
        return (
          <>
            {dt(d.text)} {nameOf(d.who)}
          </>
        );
      case "set": {
        const names = (keys: string[]) => keys.map((k) => (k.includes(":") ? nameOf({ kind: k.split(":")[0] as Person["kind"], id: k.slice(k.indexOf(":") + 1) }) : k)).join("、");
        return (
          <>
            {d.added.length ? `${dt(d.text)} ${names(d.added)}` : null}
            {d.removed.length ? `${d.added.length ? dt("act.removed") : dt(d.text === "添加了标签" ? "act.f.tags" : "act.f.participants") + " " + dt("act.removed").replace(/^[，,]\s*/, "")} ${names(d.removed)}` : null}
          </>
        );
      }
      case "item":
        return (
          <>
            {dt(d.text)} {d.item}
          </>
        );
      case "count":
        return dt("act.checklistCount", { from: d.from, to: d.to });
      case "project":
        if (d.from && d.to)
          return (
            <>
              {dt("act.projectMove")} {projectName(d.from)} {dt("act.projectTo")} {projectName(d.to)}
            </>
          );
        return d.to ? `${dt("act.projectIn")} ${projectName(d.to)}` : `${dt("act.projectOut")} ${projectName(d.from)}`;
    }
  };

  const rowView = (row: ActivityRow) => {
    const head = row.events[0];
    return (
      <div key={row.key} data-testid="activity-row" data-collapsed={row.collapsed} style={{ display: "flex", gap: 10, padding: "8px 12px", borderRadius: 8, background: c.card, border: `1px solid ${c.border}` }}>
        <span style={{ fontSize: 12, color: c.textMuted, width: 38, flexShrink: 0, paddingTop: 1 }}>{hhmm(head.atMs)}</span>
        <div style={{ minWidth: 0, fontSize: 13, lineHeight: "19px", color: c.textSecondary }}>
          <span style={{ color: c.text, fontWeight: 600 }}>{nameOf(head.actor)}</span>
          {head.actor?.kind === "node" ? <span style={{ marginLeft: 4, padding: "0 5px", borderRadius: 4, background: `${c.accent}1a`, color: c.accent, fontSize: 10 }}>Agent</span> : null}{" "}
          <button type="button" data-testid="activity-task" onClick={() => onOpen(head.requirementId)} style={{ border: "none", background: "transparent", padding: 0, color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}>
            {titleOf(head)}
          </button>{" "}
          <span data-testid="activity-text" style={{ overflowWrap: "anywhere" }}>
            {row.collapsed ? (
              <>
                {dt("act.updatedN", { n: row.events.length })}
                {": "}
                {fieldSummary(row.events)
                  .map((f) => (f.count > 1 ? `${fieldText(f.name)} ×${f.count}` : fieldText(f.name)))
                  .join("、")}
              </>
            ) : (
              describe(head)
            )}
          </span>
        </div>
      </div>
    );
  };

  const chip = (on: boolean) => ({
    padding: "4px 10px",
    borderRadius: 999,
    border: `1px solid ${on ? c.accent : c.border}`,
    background: on ? `${c.accent}14` : c.card,
    color: on ? c.accent : c.textSecondary,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 12,
    cursor: "pointer",
  });
  const filtered = filter.mine || filter.types.length > 0 || filter.actors.length > 0 || !!filter.project;
  const older = feed ? olderRead(feed) : null;
  return (
    <div data-testid="activity-feed" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "4px 0 24px", display: "flex", flexDirection: "column", gap: 10 }}>
      <div style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center" }}>
        <button type="button" data-testid="activity-filter-mine" aria-pressed={filter.mine} onClick={() => setFilter({ ...filter, mine: !filter.mine })} style={chip(filter.mine)}>
          {dt("act.mine")}
        </button>
        {projects?.length ? (
          <SelectPicker
            compact
            testId="activity-filter-project"
            label={dt("act.project")}
            value={filter.project}
            noneValue=""
            options={[{ value: "", label: dt("act.allProjects") }, { value: NO_PROJECT_FILTER, label: dt("act.noProject") }, ...projects.filter((p) => !p.archived).map((p) => ({ value: p.id, label: p.name }))]}
            onPick={(v) => setFilter({ ...filter, project: v })}
          />
        ) : null}
        <SelectPicker
          compact
          testId="activity-filter-actor"
          label={dt("act.actor")}
          value={filter.actors[0] ?? ""}
          noneValue=""
          options={[{ value: "", label: dt("act.allActors") }, ...actors.map((key) => ({ value: key, label: nameOf({ kind: key.startsWith("node:") ? "node" : "user", id: key.slice(key.indexOf(":") + 1) }) }))]}
          onPick={(v) => setFilter({ ...filter, actors: v ? [v] : [] })}
        />
        {ACTIVITY_TYPES.map((type) => {
          const on = filter.types.includes(type);
          return (
            <button key={type} type="button" data-testid={`activity-type-${type}`} aria-pressed={on} onClick={() => setFilter({ ...filter, types: on ? filter.types.filter((x) => x !== type) : [...filter.types, type] })} style={chip(on)}>
              {dt(`act.type.${type}`)}
            </button>
          );
        })}
      </div>
      {feed ? (
        <div data-testid="activity-tally" style={{ fontSize: 12, color: c.textMuted }}>
          {dt("act.tally", count)}
        </div>
      ) : null}
      {error ? (
        <div role="alert" data-testid="activity-error" style={{ fontSize: 13, color: c.failed, display: "flex", gap: 8 }}>
          {dt("act.failed", { msg: error })}
          <button type="button" onClick={() => setTurn((n) => n + 1)} style={{ border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontFamily: UI_FONT_FAMILY, fontSize: 13, padding: 0 }}>
            {dt("act.retry")}
          </button>
        </div>
      ) : null}
      {feed && !rows.length ? <div data-testid="activity-empty" style={{ padding: 30, textAlign: "center", fontSize: 13, color: c.textMuted }}>{filtered ? dt("act.emptyFiltered") : dt("act.empty")}</div> : null}
      {days.map((day) => (
        <section key={day.day} data-testid="activity-day" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <h3 style={{ margin: "6px 0 2px", fontSize: 12, fontWeight: 600, color: c.textSecondary }}>{dt("act.dayCount", { day: dayText(day.day), n: day.count })}</h3>
          {day.rows.map(rowView)}
        </section>
      ))}
      {feed && rows.length ? (
        older ? (
          <button
            type="button"
            data-testid="activity-older"
            disabled={loadingOlder}
            onClick={async () => {
              setLoadingOlder(true);
              try {
                const current = feeds.get(scope) ?? feed;
                const next = await read(current, older);
                keep(next);
              } catch (e) {
                setError(e instanceof Error ? e.message : String(e));
              } finally {
                setLoadingOlder(false);
              }
            }}
            style={{ alignSelf: "center", ...chip(false) }}
          >
            {dt("act.older")}
          </button>
        ) : (
          <div style={{ alignSelf: "center", fontSize: 12, color: c.textMuted }}>{dt("act.noOlder")}</div>
        )
      ) : null}
    </div>
  );
}
