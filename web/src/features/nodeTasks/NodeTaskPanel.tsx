// Every task dispatched to one agent, whoever sent it, with the Hub's live
// execution counts above. Reads are numbered and never cancelled: only the
// newest read's answer is shown.
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { messageOf } from "#/hub/errors";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchTasks } from "#/hub/tasks";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Spinner as ShellSpinner } from "#/features/shell/Spinner";
import { CAPPED_ROWS, NodeExecutionCount } from "./execution/NodeExecutionCount";
import { useExecutionCounts } from "./execution/useExecutionCounts";
import { groupNodeTasks, nodeTaskSections, type NodeTaskEntry, type NodeTaskGroups } from "./group";
import { NodeTaskEntryView, type EntryKind } from "./NodeTaskEntryView";
import { nodeTaskCache, nodeTaskCacheKey } from "./panelCache";
import "./texts";

export const PANEL_POLL_MS = 10_000;
const REMINDERS_SHOWN = 20;

export interface NodeTaskPanelProps {
  cfg: HubConfig;
  alias: string;
  nodeId?: string | null;
  active?: boolean;
  onLocate?: (taskId: string) => void;
}

interface PanelState {
  key: string;
  groups: NodeTaskGroups | null;
  capped: boolean;
  error: string | null;
}

const fromCache = (key: string): PanelState => {
  const cached = nodeTaskCache.get(key);
  return { key, groups: cached?.groups ?? null, capped: cached?.capped ?? false, error: null };
};

const Spinner = () => <ShellSpinner size={12} />;

function Refresh({ busy, onPress }: { busy: boolean; onPress(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid="node-tasks-refresh"
      onClick={onPress}
      disabled={busy}
      style={{ marginLeft: "auto", display: "inline-flex", alignItems: "center", gap: 6, padding: "3px 9px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.card, color: c.textSecondary, fontSize: 12, fontFamily: UI_FONT_FAMILY, cursor: busy ? "default" : "pointer" }}
    >
      {busy ? <Spinner /> : null}
      {t("nodeTasks.refresh")}
    </button>
  );
}

function Section(props: { id: string; title: string; count?: number; dot?: string; hint?: string; foldable?: boolean; openByDefault?: boolean; action?: ReactNode; children: ReactNode }) {
  const c = theme.colors;
  const [open, setOpen] = useState(props.openByDefault ?? true);
  const shown = !props.foldable || open;
  const head = (
    <>
      {props.dot ? <span aria-hidden style={{ width: 7, height: 7, borderRadius: 4, background: props.dot }} /> : null}
      <span>{props.title}</span>
      {props.count !== undefined ? <span style={{ color: c.textMuted, fontWeight: 500 }}>{props.count}</span> : null}
      {props.foldable ? (
        <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.2" aria-hidden style={{ transform: open ? "rotate(90deg)" : "none", transition: "transform 120ms ease", color: c.textMuted }}>
          <path d="M9 6l6 6-6 6" />
        </svg>
      ) : null}
    </>
  );
  const headStyle = { display: "flex", alignItems: "center", gap: 7, fontSize: 12.5, fontWeight: 600, color: c.text, fontFamily: UI_FONT_FAMILY } as const;
  return (
    <section data-testid={`node-tasks-${props.id}`} style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <div style={{ display: "flex", alignItems: "center", minHeight: 26 }}>
        {props.foldable ? (
          <button type="button" aria-expanded={open} onClick={() => setOpen(!open)} style={{ ...headStyle, border: "none", background: "transparent", padding: 0, cursor: "pointer" }}>
            {head}
          </button>
        ) : (
          <div style={headStyle}>{head}</div>
        )}
        {props.action}
      </div>
      {shown && props.hint ? <div style={{ fontSize: 11.5, color: c.textMuted, marginBottom: 2 }}>{props.hint}</div> : null}
      {shown ? <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>{props.children}</div> : null}
    </section>
  );
}

export function NodeTaskPanel({ cfg, alias, nodeId, active = true, onLocate }: NodeTaskPanelProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const key = nodeTaskCacheKey(cfg, alias);
  const [state, setState] = useState<PanelState>(() => fromCache(key));
  const [busy, setBusy] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const readSeq = useRef(0);
  const { counts, keeper } = useExecutionCounts(cfg, alias, active);
  const shown = state.key === key ? state : fromCache(key);
  useEffect(() => {
    readSeq.current++;
    setState(fromCache(key));
  }, [key]);

  const read = async () => {
    const seq = ++readSeq.current;
    const ticket = keeper.ticket();
    setBusy(true);
    try {
      const body = await fetchTasks(cfg, { to_name: alias, limit: CAPPED_ROWS, skipStats: true, includeExecution: true });
      if (seq !== readSeq.current) return;
      const rows = Array.isArray(body.tasks) ? body.tasks : [];
      const groups = groupNodeTasks(rows, alias);
      const capped = rows.length >= CAPPED_ROWS;
      nodeTaskCache.set(key, { groups, readAt: Date.now(), capped });
      setNow(Date.now());
      setState({ key, groups, capped, error: null });
      keeper.apply(ticket, body.execution ?? null);
    } catch (error) {
      if (seq !== readSeq.current) return;
      setState((s) => ({ ...(s.key === key ? s : fromCache(key)), error: messageOf(error) }));
      keeper.apply(ticket, null);
    } finally {
      if (seq === readSeq.current) setBusy(false);
    }
  };
  usePoll(read, PANEL_POLL_MS, [key, active], active ? undefined : false);

  const sections = shown.groups ? nodeTaskSections(shown.groups, now) : null;
  const work: Array<[string, string, NodeTaskEntry[], string | undefined, EntryKind]> = sections
    ? [
        ["started", t("nodeTasks.section.started"), sections.started, c.running, "running"],
        ["queued", t("nodeTasks.section.queued"), sections.queued, c.accent, "queue"],
        ["unconfirmed", t("nodeTasks.section.unconfirmed"), sections.unconfirmed, undefined, "running"],
        ["notStarted", t("nodeTasks.section.notStarted"), sections.notStarted, c.blocked, "queue"],
      ]
    : [];
  const visibleWork = work.filter(([, , entries]) => entries.length > 0);
  const refresh = <Refresh busy={busy} onPress={() => void read()} />;
  const list = (entries: NodeTaskEntry[], kind: EntryKind) => entries.map((entry) => <NodeTaskEntryView key={entry.taskId} entry={entry} kind={kind} now={now} onLocate={onLocate} />);

  return (
    <div data-testid="node-task-panel" data-state={shown.groups ? (shown.error ? "error" : "ready") : shown.error ? "error" : "loading"} style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <NodeExecutionCount counts={counts} nodeId={nodeId} capped={shown.capped} />
      {shown.error ? (
        <div data-testid="node-tasks-error" role="alert" style={{ display: "flex", alignItems: "center", gap: 8, padding: "8px 10px", borderRadius: 9, fontSize: 12.5, color: c.failed, background: `color-mix(in srgb, ${c.failed} 8%, transparent)` }}>
          <span>
            {t("nodeTasks.failed", { message: shown.error })}
            {shown.groups ? t("nodeTasks.failedEarlier") : ""}
          </span>
          {!shown.groups ? refresh : null}
        </div>
      ) : null}
      {!shown.groups && !shown.error ? <div style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, color: c.textSecondary }}><Spinner />{t("nodeTasks.loading")}</div> : null}
      {sections ? (
        <>
          {visibleWork.map(([id, title, entries, dot, kind], i) => (
            <Section key={id} id={id} title={title} count={entries.length} dot={dot} action={i === 0 ? refresh : undefined}>
              {list(entries, kind)}
            </Section>
          ))}
          {visibleWork.length === 0 ? (
            <div data-testid="node-tasks-idle" style={{ display: "flex", alignItems: "center", fontSize: 13, color: c.textSecondary, minHeight: 26 }}>
              {sections.stale.length ? t("nodeTasks.idleStale") : t("nodeTasks.idle")}
              {refresh}
            </div>
          ) : null}
          {sections.stale.length ? (
            <Section id="stale" title={t("nodeTasks.stale")} count={sections.stale.length} hint={t("nodeTasks.staleHint")} foldable openByDefault={false}>
              {list(sections.stale, "stale")}
            </Section>
          ) : null}
          <Section id="recent" title={t("nodeTasks.recent")} count={sections.recent.length} foldable>
            {sections.recent.length ? list(sections.recent, "recent") : <div style={{ fontSize: 12.5, color: c.textMuted, padding: "4px 0" }}>{t("nodeTasks.recentEmpty")}</div>}
          </Section>
          {sections.reminders.length ? (
            <Section id="reminders" title={t("nodeTasks.reminders")} count={sections.reminders.length} hint={t("nodeTasks.remindersHint")} foldable openByDefault={false}>
              {list(sections.reminders.slice(0, REMINDERS_SHOWN), "reminder")}
              {sections.reminders.length > REMINDERS_SHOWN ? <div style={{ fontSize: 12, color: c.textMuted }}>{t("nodeTasks.remindersMore", { n: sections.reminders.length - REMINDERS_SHOWN })}</div> : null}
            </Section>
          ) : null}
        </>
      ) : null}
    </div>
  );
}
