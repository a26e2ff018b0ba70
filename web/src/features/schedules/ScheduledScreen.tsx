// The scheduled-tasks screen: every Hub schedule of the network, filtered by
// status and searched, with the selected one's runs and actions beside the
// list (stacked on narrow windows); and the schedules the agents' machines
// report. Both lists are kept per scope and shown at once on return.
import { useEffect, useRef, useState } from "react";
import { screenCaches } from "#/hub/caches/screenCaches";
import type { HubConfig } from "#/hub/config";
import { hubMs } from "#/hub/hubTime";
import { fetchHubHealthCapabilities } from "#/hub/identity";
import { fetchHubNodes, nodeScopeKey } from "#/hub/nodes/cache";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchNetworkMembers } from "#/hub/account/api";
import { cancelScheduledTask, createExternalScheduleEdit, fetchExternalScheduleEdits, fetchExternalSchedules, fetchScheduledRuns, fetchScheduledTasks, purgeScheduledTask, runScheduledTaskNow, SCHEDULE_PURGE_CAPABILITY, ScheduledTaskError, setScheduledTaskStatus, type ExternalScheduleRow } from "#/hub/schedules";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { Badge, Notice, PillButton } from "#/ui/sectionBits";
import { DEFAULT_SCHEDULE_FILTER, describeSchedule, matchesSearch, runErrorText, shownError, deviceTimeZone, formatRelative, SCHEDULE_FILTERS, SCHEDULE_MASTER_DETAIL_MIN_WIDTH, sortSchedules, validCron, type Schedule } from "./model";
import { copyScheduleForm, describePatch, editIntentErrorText, intentStatusKey, machineEditPatch, machineEntry, matchesNode, nodeChoices, type MachineEntry } from "./copyAndEdits";
import { ScheduleEditor, type TargetChoice, type WatcherChoice } from "./ScheduleEditor";
import type { ScheduleForm } from "./model";
import "./screenTexts";

const REFRESH_MS = 10000;
type Filter = "all" | (typeof SCHEDULE_FILTERS)[number];
const runTime = (r: Record<string, unknown>) => hubMs(r.at ?? r.created_at ?? r.run_at);
const errorText = shownError;

export function ScheduledScreen({ cfg }: { cfg: HubConfig }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const root = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(1200);
  const [tab, setTab] = useState<"hub" | "machine">("hub");
  const [list, setList] = useState<Schedule[] | null>(() => screenCaches.peekSchedules<Schedule[]>(nodeScopeKey(cfg)) ?? null);
  const [machines, setMachines] = useState<ExternalScheduleRow[] | null>(() => screenCaches.peekExternalSchedules<ExternalScheduleRow[]>(nodeScopeKey(cfg)) ?? null);
  const [error, setError] = useState("");
  const [filter, setFilter] = useState<Filter>(DEFAULT_SCHEDULE_FILTER);
  const [query, setQuery] = useState("");
  const [selected, setSelected] = useState<string | null>(null);
  const [targets, setTargets] = useState<TargetChoice[]>([]);
  const [editing, setEditing] = useState<Schedule | "new" | null>(null);
  // A new schedule started from a copy of another.
  const [copyForm, setCopyForm] = useState<ScheduleForm | undefined>(undefined);
  const [nodeFilter, setNodeFilter] = useState<string | null>(null);
  const [members, setMembers] = useState<WatcherChoice[]>([]);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    const el = root.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(([entry]) => setWidth(entry.contentRect.width));
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const read = async () => {
    try {
      if (tab === "hub") {
        const body = await fetchScheduledTasks(cfg);
        const rows = Array.isArray(body?.scheduled_tasks) ? (body.scheduled_tasks as Schedule[]) : [];
        screenCaches.rememberSchedules(nodeScopeKey(cfg), rows);
        setList(rows);
      } else {
        // The full status read is the heaviest: only on its own tab.
        const rows = await fetchExternalSchedules(cfg);
        screenCaches.rememberExternalSchedules(nodeScopeKey(cfg), rows);
        setMachines(rows);
      }
      setError("");
      setNow(Date.now());
    } catch (e) {
      setError(errorText(e));
    }
  };
  usePoll(read, REFRESH_MS, [cfg, tab]);

  useEffect(() => {
    let live = true;
    void fetchHubNodes(cfg, { light: true })
      .then((body) => {
        if (!live) return;
        const nodes = Array.isArray(body?.nodes) ? body.nodes : [];
        setTargets(nodes.map((n) => ({ nodeId: String(n.node_id ?? ""), alias: String(n.alias ?? "") })).filter((n) => n.nodeId && n.alias));
      })
      .catch(() => undefined);
    if (cfg.networkId) {
      void fetchNetworkMembers(cfg, cfg.networkId)
        .then((list) => live && setMembers(list.filter((m) => m.user_id).map((m) => ({ userId: m.user_id, name: m.display_name || m.username || m.user_id }))))
        .catch(() => undefined);
    }
    return () => {
      live = false;
    };
  }, [cfg]);

  const zone = deviceTimeZone();
  const all = sortSchedules(list ?? []);
  const counts = Object.fromEntries(SCHEDULE_FILTERS.map((f) => [f, all.filter((s) => s.status === f).length]));
  const aliasOf = (s: Schedule) => s.target_alias || targets.find((x) => x.nodeId === s.target_node_id)?.alias || String(s.alias ?? s.to_name ?? "");
  const choices = nodeChoices(all, aliasOf);
  const searched = all.filter((s) => matchesSearch(s, query) && matchesNode(s, nodeFilter, aliasOf));
  const shown = filter === "all" ? SCHEDULE_FILTERS.flatMap((f) => searched.filter((s) => s.status === f)) : searched.filter((s) => s.status === filter);
  const current = all.find((s) => s.schedule_id === selected) ?? null;
  const wide = width >= SCHEDULE_MASTER_DETAIL_MIN_WIDTH;
  const nodeSelect = (options: Array<{ nodeId: string; label: string }>) => (
    <select data-testid="scheduled-node-filter" value={nodeFilter ?? ""} onChange={(e) => setNodeFilter(e.target.value || null)} style={{ padding: "6px 8px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}>
      <option value="">{t("schedules.screen.allNodes")}</option>
      {options.map((o) => (
        <option key={o.nodeId} value={o.nodeId}>
          {o.label}
        </option>
      ))}
    </select>
  );

  const chip = (key: Filter, label: string, n: number) => (
    <PillButton key={key} testId={`scheduled-filter-${key}`} label={`${label} ${n}`} active={filter === key} onPress={() => setFilter(key)} />
  );

  return (
    <div ref={root} data-testid="scheduled-screen" data-tab={tab} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", gap: 12, padding: 16, fontFamily: UI_FONT_FAMILY, color: c.text, overflow: "auto" }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
        <h2 style={{ margin: 0, fontSize: 18, whiteSpace: "nowrap" }}>{t("schedules.screen.title")}</h2>
        <PillButton testId="scheduled-tab-hub" label={t("schedules.screen.hubTab")} active={tab === "hub"} onPress={() => setTab("hub")} />
        <PillButton testId="scheduled-tab-machine" label={t("schedules.screen.machineTab")} active={tab === "machine"} onPress={() => setTab("machine")} />
        <div style={{ flex: 1 }} />
        {tab === "hub" ? <PillButton
            primary
            testId="scheduled-new"
            label={t("schedules.create")}
            disabled={targets.length === 0}
            onPress={() => {
              setCopyForm(undefined);
              setEditing("new");
            }}
          /> : null}
      </div>
      {error ? <Notice tone="error" text={`${t("schedules.section.readFailed")} ${error}`} /> : null}
      {tab === "machine" ? (
        <MachineSchedules cfg={cfg} rows={machines} query={query} onQuery={setQuery} nodeFilter={nodeFilter} nodeSelect={nodeSelect} onChanged={() => void read()} />
      ) : (
        <>
          <div style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center" }}>
            {chip("all", t("schedules.screen.all"), all.length)}
            {SCHEDULE_FILTERS.filter((f) => f !== "completed" || counts.completed > 0 || filter === "completed").map((f) => chip(f, t(`schedules.status.${f}`), counts[f]))}
            <span style={{ marginLeft: "auto" }}>{nodeSelect(choices.map((x) => ({ nodeId: x.nodeId, label: t("schedules.screen.nodeCount", { alias: x.alias, count: x.count }) })))}</span>
            <input data-testid="scheduled-search" value={query} placeholder={t("schedules.screen.search")} onChange={(e) => setQuery(e.target.value)} style={{ width: 220, padding: "6px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }} />
          </div>
          <div style={{ display: "flex", flexDirection: wide ? "row" : "column", gap: 12, minHeight: 0 }}>
            <div style={{ width: wide ? "clamp(340px, 38%, 440px)" : "100%", flex: "none", alignSelf: "flex-start", border: `1px solid ${c.border}`, borderRadius: 10, background: c.card }}>
              {list === null ? <Notice text={t("schedules.screen.loading")} /> : null}
              {list !== null && shown.length === 0 ? <EmptyState filter={filter} searching={query.trim() !== ""} /> : null}
              {shown.map((s, i) => {
                const when = s.status === "active" && s.next_run_at ? t("schedules.next", { when: formatRelative(Date.parse(s.next_run_at), now, zone) }) : s.last_run_at ? t("schedules.last", { when: formatRelative(Date.parse(s.last_run_at), now, zone) }) : "";
                return (
                  <button
                    key={s.schedule_id}
                    type="button"
                    data-testid="scheduled-row"
                    onClick={() => setSelected(s.schedule_id)}
                    style={{ display: "block", width: "100%", textAlign: "left", border: "none", borderTop: i ? `1px solid ${c.border}` : "none", background: s.schedule_id === selected ? `color-mix(in srgb, ${c.accent} 10%, transparent)` : "transparent", padding: "10px 12px", cursor: "pointer", color: c.text, fontFamily: UI_FONT_FAMILY }}
                  >
                    <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
                      <span style={{ fontWeight: 600, fontSize: 13.5, flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{s.name || s.schedule_id}</span>
                      <Badge text={t(`schedules.status.${s.status ?? "active"}`)} tone={s.status === "active" ? "accent" : s.status === "paused" ? "warn" : "muted"} />
                    </div>
                    <div style={{ fontSize: 12, color: c.textSecondary, marginTop: 3 }}>
                      {aliasOf(s)} · {describeSchedule(s, { now, viewerZone: zone })}
                      {when ? <span data-testid="scheduled-row-when"> · {when}</span> : null}
                    </div>
                  </button>
                );
              })}
            </div>
            <div style={{ flex: 1, minWidth: 0 }}>{current ? <Detail key={current.schedule_id + String(current.revision)} cfg={cfg} schedule={current} alias={aliasOf(current)} members={members} onEdit={() => setEditing(current)} onCopy={() => {
                  setCopyForm(copyScheduleForm(current, Date.now(), t("schedules.copySuffix")));
                  setEditing("new");
                }} onChanged={() => void read()} /> : <Notice text={t("schedules.screen.pick")} />}</div>
          </div>
        </>
      )}
      {editing ? (
        <ScheduleEditor
          cfg={cfg}
          targets={targets}
          schedule={editing === "new" ? null : editing}
          initialForm={editing === "new" ? copyForm : undefined}
          members={members}
          onClose={() => setEditing(null)}
          onSaved={(s) => {
            setEditing(null);
            if (s?.schedule_id) setSelected(s.schedule_id);
            void read();
          }}
        />
      ) : null}
    </div>
  );
}

function EmptyState({ filter, searching }: { filter: Filter; searching: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const key = searching ? "search" : filter;
  return (
    <div data-testid="scheduled-empty" style={{ padding: "22px 16px", textAlign: "center" }}>
      <div style={{ fontWeight: 600, fontSize: 14 }}>{t(`schedules.empty.${key}`)}</div>
      <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 4 }}>{t(`schedules.empty.${key}.body`)}</div>
    </div>
  );
}

function Detail({ cfg, schedule, alias, members, onEdit, onCopy, onChanged }: { cfg: HubConfig; schedule: Schedule; alias: string; members: WatcherChoice[]; onEdit(): void; onCopy(): void; onChanged(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [runs, setRuns] = useState<Array<Record<string, unknown>> | null>(null);
  const [note, setNote] = useState("");
  const [confirm, setConfirm] = useState(false);
  const [purge, setPurge] = useState(false);
  const zone = deviceTimeZone();
  const [now] = useState(() => Date.now());

  const loadRuns = async () => {
    try {
      const body = await fetchScheduledRuns(cfg, schedule.schedule_id, 20);
      setRuns(Array.isArray(body?.runs) ? (body.runs as Array<Record<string, unknown>>) : []);
    } catch {
      setRuns([]);
    }
  };
  useEffect(() => {
    void (async () => loadRuns())();
    void fetchHubHealthCapabilities(cfg).then((caps) => setPurge(caps.includes(SCHEDULE_PURGE_CAPABILITY)));
  }, [schedule.schedule_id]); // eslint-disable-line react-hooks/exhaustive-deps

  const act = async (step: () => Promise<unknown>, done?: string) => {
    setNote("");
    try {
      await step();
      if (done) setNote(done);
      await loadRuns();
      onChanged();
    } catch (e) {
      setNote(t("schedules.actionFailed", { message: errorText(e) }));
    }
  };

  const runNow = () =>
    act(async () => {
      const reply = await runScheduledTaskNow(cfg, schedule.schedule_id);
      const status = String((reply.run as Record<string, unknown> | undefined)?.status ?? "delivered");
      setNote(t(`schedules.run.${status}`));
    });

  const open = schedule.status === "active" || schedule.status === "paused";
  return (
    <div data-testid="scheduled-detail" style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: 14, display: "flex", flexDirection: "column", gap: 10 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <span style={{ fontSize: 16, fontWeight: 600, flex: 1 }}>{schedule.name}</span>
        <Badge text={t(`schedules.status.${schedule.status ?? "active"}`)} tone={schedule.status === "active" ? "accent" : "muted"} />
      </div>
      <div style={{ fontSize: 13, color: c.textSecondary }}>
        {alias} · {describeSchedule(schedule, { now, viewerZone: zone })} · {t(`schedules.misfire.${schedule.misfire_policy === "skip" ? "skip" : "catch_up_once"}`)}
      </div>
      <div style={{ fontSize: 13, whiteSpace: "pre-wrap", lineHeight: 1.6 }}>{String(schedule.task_content ?? schedule.task ?? "")}</div>
      {Array.isArray(schedule.watchers) ? (
        <div data-testid="scheduled-watchers" style={{ fontSize: 12.5, color: c.textSecondary }}>
          {t("schedules.screen.watchers")}:{" "}
          {schedule.watchers.length ? (schedule.watchers as unknown[]).map((w) => members.find((m) => m.userId === w)?.name ?? String(w)).join("、") : t("schedules.screen.noWatchers")}
        </div>
      ) : null}
      <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
        {open ? <PillButton testId="scheduled-run-now" label={t("schedules.screen.runNow")} onPress={() => void runNow()} /> : null}
        {open ? <PillButton testId="scheduled-toggle" label={t(schedule.status === "paused" ? "schedules.resume" : "schedules.pause", { name: "" }).trim()} onPress={() => void act(() => setScheduledTaskStatus(cfg, schedule, schedule.status === "paused" ? "active" : "paused"))} /> : null}
        {open ? <PillButton testId="scheduled-edit" label={t("schedules.editShort")} onPress={onEdit} /> : null}
        <PillButton testId="scheduled-copy" label={t("schedules.screen.copy")} onPress={onCopy} />
        <PillButton testId="scheduled-delete" label={t("schedules.deleteShort")} onPress={() => setConfirm(true)} />
      </div>
      {note ? <div role="status" data-testid="scheduled-note" style={{ fontSize: 13, color: c.textSecondary }}>{note}</div> : null}
      <div style={{ fontSize: 13, fontWeight: 600, marginTop: 4 }}>{t("schedules.screen.runs")}</div>
      {runs === null ? <Notice text={t("schedules.screen.loading")} /> : runs.length === 0 ? <Notice text={t("schedules.screen.noRuns")} /> : null}
      {(runs ?? []).map((r) => (
        <div key={String(r.run_id)} data-testid="scheduled-run" style={{ display: "flex", gap: 8, fontSize: 12.5 }}>
          <span style={{ color: c.textSecondary, width: 120, flex: "none" }}>{runTime(r) ? formatRelative(runTime(r), now, zone) : ""}</span>
          <span>{t(`schedules.run.${String(r.status ?? "delivered")}`)}</span>
          {runErrorText(r) ? <span data-testid="scheduled-run-error" style={{ color: c.failed, minWidth: 0, overflowWrap: "anywhere" }}>{runErrorText(r)}</span> : null}
        </div>
      ))}
      {confirm ? (
        <Modal label={t("schedules.deleteConfirm.title")} onClose={() => setConfirm(false)}>
          <div style={{ fontSize: 15, fontWeight: 600, marginBottom: 8 }}>{t("schedules.deleteConfirm.title")}</div>
          <div style={{ fontSize: 13.5, lineHeight: 1.6, marginBottom: 16 }}>{t(schedule.status === "active" ? "schedules.deleteConfirm.running" : "schedules.deleteConfirm.stopped", { name: schedule.name || schedule.schedule_id })}</div>
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
            <PillButton label={t("schedules.cancel")} onPress={() => setConfirm(false)} />
            <PillButton
              primary
              label={t("schedules.deleteConfirm.go")}
              onPress={() => {
                setConfirm(false);
                void act(async () => {
                  if (!purge) return cancelScheduledTask(cfg, schedule.schedule_id);
                  if (schedule.status === "active") await setScheduledTaskStatus(cfg, schedule, "paused").catch(() => undefined);
                  return purgeScheduledTask(cfg, schedule.schedule_id);
                });
              }}
            />
          </div>
        </Modal>
      ) : null}
    </div>
  );
}

function MachineSchedules(props: { cfg: HubConfig; rows: ExternalScheduleRow[] | null; query: string; onQuery(q: string): void; nodeFilter: string | null; nodeSelect(options: Array<{ nodeId: string; label: string }>): React.ReactNode; onChanged(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [state, setState] = useState<"all" | "enabled" | "disabled">("all");
  const [editing, setEditing] = useState<{ nodeId: string; alias: string; entry: MachineEntry } | null>(null);
  const [intents, setIntents] = useState<{ nodeId: string; alias: string; edits: Array<Record<string, unknown>> } | null>(null);
  const [note, setNote] = useState<{ title: string; body: string } | null>(null);
  const { rows } = props;
  if (rows === null) return <Notice text={t("schedules.screen.loading")} />;
  const withEntries = rows.filter((r) => r.schedules.length > 0);
  const words = props.query.toLowerCase().split(/\s+/).filter(Boolean);
  const shown = withEntries
    .filter((r) => props.nodeFilter === null || r.node_id === props.nodeFilter)
    .map((r) => ({
      row: r,
      entries: r.schedules
        .map(machineEntry)
        .filter((e): e is MachineEntry => e !== null)
        .filter((e) => (state === "all" || e.enabled === (state === "enabled")) && words.every((w) => `${e.name}\n${e.frequency}`.toLowerCase().includes(w))),
    }))
    .filter((x) => x.entries.length > 0);
  const openIntents = async (nodeId: string, alias: string) => {
    try {
      const body = await fetchExternalScheduleEdits(props.cfg, nodeId);
      setIntents({ nodeId, alias, edits: Array.isArray(body?.edits) ? (body.edits as Array<Record<string, unknown>>) : [] });
    } catch {
      setIntents({ nodeId, alias, edits: [] });
    }
  };
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <div style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center" }}>
        {(["all", "enabled", "disabled"] as const).map((k) => (
          <PillButton key={k} testId={`scheduled-machine-filter-${k}`} label={t(k === "all" ? "schedules.machine.all" : `schedules.machine.${k}`)} active={state === k} onPress={() => setState(k)} />
        ))}
        <span style={{ marginLeft: "auto" }}>{props.nodeSelect(withEntries.map((r) => ({ nodeId: r.node_id, label: t("schedules.screen.nodeCount", { alias: r.alias, count: r.schedules.length }) })))}</span>
        <input data-testid="scheduled-machine-search" value={props.query} placeholder={t("schedules.screen.search")} onChange={(e) => props.onQuery(e.target.value)} style={{ width: 200, padding: "6px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }} />
      </div>
      {note ? (
        <div role="status" data-testid="scheduled-machine-note" style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: "10px 12px" }}>
          <div style={{ fontWeight: 600, fontSize: 13.5 }}>{note.title}</div>
          {note.body ? <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 3 }}>{note.body}</div> : null}
        </div>
      ) : null}
      {shown.length === 0 ? (
        <div data-testid="scheduled-machine-empty" style={{ padding: "22px 16px", textAlign: "center" }}>
          <div style={{ fontWeight: 600, fontSize: 14 }}>{t(withEntries.length ? "schedules.machine.noMatch" : "schedules.machine.empty")}</div>
          <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 4 }}>{t(withEntries.length ? "schedules.machine.noMatchBody" : "schedules.machine.emptyBody")}</div>
        </div>
      ) : null}
      {shown.map(({ row: r, entries }) => (
        <div key={r.node_id} data-testid="scheduled-machine-node" style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: "8px 12px" }}>
          <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "4px 0" }}>
            <span style={{ fontWeight: 600, fontSize: 13.5, flex: 1 }}>{r.alias}</span>
            <PillButton testId="scheduled-machine-intents" label={t("schedules.intent.log", { alias: r.alias })} onPress={() => void openIntents(r.node_id, r.alias)} />
          </div>
          {entries.map((e) => (
            <div key={e.id} data-testid="scheduled-machine-row" style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 12.5, padding: "5px 0", borderTop: `1px solid ${c.border}` }}>
              <span style={{ flex: 1 }}>{e.name}</span>
              <span style={{ color: c.textSecondary, fontFamily: e.kind === "cron" ? "ui-monospace, monospace" : undefined }}>{e.frequency}</span>
              <Badge text={t(`schedules.machine.kind.${["cron", "systemd", "tmux", "playwright"].includes(e.kind) ? e.kind : "custom"}`)} />
              <Badge text={t(e.enabled ? "schedules.machine.enabled" : "schedules.machine.disabled")} tone={e.enabled ? "accent" : "muted"} />
              {e.revision !== null ? <PillButton testId="scheduled-machine-edit" label={t("schedules.machine.edit")} onPress={() => setEditing({ nodeId: r.node_id, alias: r.alias, entry: e })} /> : null}
            </div>
          ))}
          {intents?.nodeId === r.node_id ? (
            <div data-testid="scheduled-machine-intent-log" style={{ borderTop: `1px solid ${c.border}`, paddingTop: 6, marginTop: 4, display: "flex", flexDirection: "column", gap: 4 }}>
              <span style={{ fontSize: 12, fontWeight: 600, color: c.textSecondary }}>{t("schedules.intent.log", { alias: intents.alias })}</span>
              {intents.edits.length === 0 ? <span style={{ fontSize: 12.5, color: c.textMuted }}>—</span> : null}
              {intents.edits.map((edit, i) => (
                <div key={String(edit.edit_id ?? i)} data-testid="scheduled-machine-intent" style={{ display: "flex", gap: 8, fontSize: 12.5 }}>
                  <span style={{ flex: 1 }}>
                    {r.schedules.map(machineEntry).find((e) => e?.id === edit.schedule_id)?.name ?? String(edit.schedule_id ?? "")} · {describePatch(edit.patch, t)}
                  </span>
                  <Badge text={t(intentStatusKey(edit.status))} tone={edit.status === "applied" ? "accent" : edit.status === "rejected" ? "error" : "muted"} />
                </div>
              ))}
            </div>
          ) : null}
        </div>
      ))}
      {editing ? (
        <MachineEditDialog
          entry={editing.entry}
          onClose={() => setEditing(null)}
          onSubmit={async (patch) => {
            try {
              await createExternalScheduleEdit(props.cfg, editing.nodeId, { schedule_id: editing.entry.id, base_revision: editing.entry.revision, patch });
              setEditing(null);
              setNote({ title: t("schedules.intent.submitted"), body: t("schedules.intent.submittedBody") });
              void openIntents(editing.nodeId, editing.alias);
              return null;
            } catch (e) {
              const code = e instanceof ScheduledTaskError ? e.code : undefined;
              // A stale revision means the list is behind the node: read it again.
              if (code === "revision_conflict") props.onChanged();
              return editIntentErrorText(code, shownError(e), t);
            }
          }}
        />
      ) : null}
    </div>
  );
}

function MachineEditDialog({ entry, onClose, onSubmit }: { entry: MachineEntry; onClose(): void; onSubmit(patch: Record<string, unknown>): Promise<string | null> }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [enabled, setEnabled] = useState(entry.enabled);
  const [cron, setCron] = useState(entry.cron);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const cronOk = entry.kind !== "cron" || validCron(cron);
  const patch = cronOk ? machineEditPatch(entry, { enabled, cron }) : null;
  return (
    <Modal label={t("schedules.machine.editTitle")} onClose={onClose} width={440} testId="scheduled-machine-editor">
      <div style={{ display: "flex", flexDirection: "column", gap: 12, fontFamily: UI_FONT_FAMILY }}>
        <div style={{ fontSize: 16, fontWeight: 600 }}>{t("schedules.machine.editTitle")}</div>
        <div style={{ fontSize: 13, color: c.textSecondary }}>{entry.name}</div>
        <label style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13 }}>
          <input data-testid="scheduled-machine-enabled" type="checkbox" checked={enabled} onChange={(e) => setEnabled(e.target.checked)} />
          {t("schedules.machine.enabledField")}
        </label>
        {entry.kind === "cron" ? (
          <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary }}>
            {t("schedules.machine.cron")}
            <input data-testid="scheduled-machine-cron" value={cron} onChange={(e) => setCron(e.target.value)} spellCheck={false} style={{ padding: "7px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "ui-monospace, monospace", fontSize: 13 }} />
          </label>
        ) : null}
        <div data-testid="scheduled-machine-problem" style={{ fontSize: 12, color: error ? c.failed : c.textMuted, minHeight: 16 }}>
          {error || (!cronOk ? t("schedules.machine.cronInvalid") : !patch ? t("schedules.machine.noChange") : "")}
        </div>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
          <PillButton label={t("schedules.cancel")} onPress={onClose} />
          <PillButton
            primary
            testId="scheduled-machine-submit"
            label={t("schedules.machine.submit")}
            disabled={!patch || busy}
            onPress={() => {
              if (!patch) return;
              setBusy(true);
              setError("");
              void onSubmit(patch).then((problem) => {
                setBusy(false);
                if (problem) setError(problem);
              });
            }}
          />
        </div>
      </div>
    </Modal>
  );
}
