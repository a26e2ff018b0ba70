// The editor of one Hub schedule, new or existing. A save that meets a newer
// copy on the Hub is never resent by itself: the user keeps theirs (sent
// again with the new revision) or takes the Hub's.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { createScheduledTask, fetchScheduledRuns, ScheduledTaskError, updateScheduledTask } from "#/hub/schedules";
import { hubRead } from "#/hub/request";
import { hubPath } from "#/hub/path";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { PillButton } from "#/ui/sectionBits";
import { deviceTimeZone, formProblem, shownError, isValidTimeZone, newScheduleForm, scheduleBody, WEEKDAY_ORDER, type Schedule, type ScheduleForm, type ScheduleKind } from "./model";

export interface TargetChoice {
  nodeId: string;
  alias: string;
}

const pad = (n: number) => String(n).padStart(2, "0");

// The schedule's own values in the form; a once time shown in its zone.
export function formOf(s: Schedule): ScheduleForm {
  const f = newScheduleForm(s.target_node_id ?? "", s.timezone && isValidTimeZone(s.timezone) ? s.timezone : deviceTimeZone());
  const spec = (s.schedule ?? {}) as Record<string, unknown>;
  f.name = s.name ?? "";
  f.task = String(s.task_content ?? s.task ?? "");
  f.priority = s.priority ?? "normal";
  f.misfire = s.misfire_policy === "skip" ? "skip" : "catch_up_once";
  if (spec.type === "interval" && typeof spec.every_seconds === "number") {
    const secs = spec.every_seconds;
    const unit = secs % 86400 === 0 ? "day" : secs % 3600 === 0 ? "hour" : secs % 60 === 0 ? "minute" : "second";
    f.kind = "interval";
    f.unit = unit;
    f.amount = String(secs / { day: 86400, hour: 3600, minute: 60, second: 1 }[unit]);
  } else if (spec.type === "daily" || spec.type === "weekly") {
    f.kind = spec.type;
    f.time = typeof spec.time === "string" ? spec.time : f.time;
    if (Array.isArray(spec.weekdays)) f.weekdays = spec.weekdays.filter((d): d is number => typeof d === "number");
  } else if (spec.type === "once" && typeof spec.run_at === "string") {
    const at = Date.parse(spec.run_at);
    if (Number.isFinite(at)) {
      const parts = new Intl.DateTimeFormat("en-US", { timeZone: f.timezone, year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", hourCycle: "h23" }).formatToParts(at);
      const get = (type: string) => Number(parts.find((p) => p.type === type)?.value ?? 0);
      f.runAt = `${get("year")}-${pad(get("month"))}-${pad(get("day"))}T${pad(get("hour") % 24)}:${pad(get("minute"))}`;
    }
  }
  return f;
}

type Conflict = { kind: "conflict"; hub: Schedule } | { kind: "vanished" } | { kind: "rereadFailed" };

export interface WatcherChoice {
  userId: string;
  name: string;
}

export function ScheduleEditor(props: {
  cfg: HubConfig;
  targets: TargetChoice[];
  schedule: Schedule | null;
  fixedTarget?: TargetChoice;
  // A new schedule started from a copy of another.
  initialForm?: ScheduleForm;
  // The people who may watch it; without them the watchers are left alone.
  members?: WatcherChoice[];
  onSaved(s: Schedule | null): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const c = theme.colors;
  const initial = props.schedule ? formOf(props.schedule) : (props.initialForm ?? newScheduleForm(props.fixedTarget?.nodeId ?? props.targets[0]?.nodeId ?? ""));
  const initialWatchers = Array.isArray(props.schedule?.watchers) ? (props.schedule.watchers as unknown[]).filter((w): w is string => typeof w === "string") : [];
  const [watchers, setWatchers] = useState<string[]>(initialWatchers);
  // Only the creator changes who watches; a new schedule is the viewer's own.
  const manageWatchers = !!props.members?.length && (props.schedule ? props.schedule.can_manage_watchers === true : true);
  const [form, setForm] = useState<ScheduleForm>(initial);
  const [revision, setRevision] = useState(props.schedule?.revision);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const [conflict, setConflict] = useState<Conflict | null>(null);
  const [askClose, setAskClose] = useState(false);
  const problem = formProblem(form);
  const dirty = JSON.stringify(form) !== JSON.stringify(initial) || watchers.join() !== initialWatchers.join() || !!props.initialForm;
  const set = <K extends keyof ScheduleForm>(key: K, value: ScheduleForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const targetAlias = props.targets.find((x) => x.nodeId === form.targetNodeId)?.alias ?? props.fixedTarget?.alias;

  const save = async (rev = revision) => {
    const body = scheduleBody(form, targetAlias);
    if (!body) return;
    if (manageWatchers) body.watchers = watchers;
    setBusy(true);
    setError("");
    try {
      const reply = props.schedule ? await updateScheduledTask(props.cfg, { schedule_id: props.schedule.schedule_id, revision: rev }, body) : await createScheduledTask(props.cfg, body);
      props.onSaved((reply.scheduled_task as Schedule | undefined) ?? null);
    } catch (e) {
      if (e instanceof ScheduledTaskError && e.status === 409 && e.code === "revision_conflict" && props.schedule) {
        setConflict(await reread(props.cfg, props.schedule.schedule_id));
      } else {
        setError(t("schedules.saveFailed", { message: shownError(e) }));
      }
    } finally {
      setBusy(false);
    }
  };

  const close = () => (dirty ? setAskClose(true) : props.onClose());
  const field = (label: string, child: React.ReactNode) => (
    <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary }}>
      {label}
      {child}
    </label>
  );
  const input = { boxSizing: "border-box" as const, width: "100%", padding: "7px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 };

  return (
    <Modal label={t(props.schedule ? "schedules.edit" : "schedules.create")} onClose={close} width={560} testId="schedule-editor">
      <div style={{ display: "flex", flexDirection: "column", gap: 12, fontFamily: UI_FONT_FAMILY }}>
        <div style={{ fontSize: 16, fontWeight: 600 }}>{t(props.schedule ? "schedules.edit" : "schedules.create")}</div>
        {field(t("schedules.field.name"), <input data-testid="schedule-name" value={form.name} onChange={(e) => set("name", e.target.value)} style={input} />)}
        {props.fixedTarget
          ? null
          : field(
              t("schedules.field.target"),
              <select data-testid="schedule-target" value={form.targetNodeId} onChange={(e) => set("targetNodeId", e.target.value)} style={input}>
                {props.targets.map((x) => (
                  <option key={x.nodeId} value={x.nodeId}>
                    {x.alias}
                  </option>
                ))}
              </select>,
            )}
        {field(t("schedules.field.task"), <textarea data-testid="schedule-task" rows={3} value={form.task} onChange={(e) => set("task", e.target.value)} style={{ ...input, resize: "vertical" }} />)}
        <div style={{ display: "flex", gap: 10 }}>
          <div style={{ flex: 1 }}>
            {field(
              t("schedules.field.kind"),
              <select data-testid="schedule-kind" value={form.kind} onChange={(e) => set("kind", e.target.value as ScheduleKind)} style={input}>
                {(["once", "interval", "daily", "weekly"] as const).map((k) => (
                  <option key={k} value={k}>
                    {t(`schedules.kind.${k}`)}
                  </option>
                ))}
              </select>,
            )}
          </div>
          <div style={{ flex: 1 }}>
            {field(
              t("schedules.field.priority"),
              <select data-testid="schedule-priority" value={form.priority} onChange={(e) => set("priority", e.target.value)} style={input}>
                {["low", "normal", "high", "urgent"].map((p) => (
                  <option key={p} value={p}>
                    {t(`schedules.priority.${p}`)}
                  </option>
                ))}
              </select>,
            )}
          </div>
        </div>
        {form.kind === "once" ? field(t("schedules.field.runAt"), <input data-testid="schedule-run-at" type="datetime-local" value={form.runAt} onChange={(e) => set("runAt", e.target.value)} style={input} />) : null}
        {form.kind === "interval" ? (
          <div style={{ display: "flex", gap: 8, alignItems: "flex-end" }}>
            <div style={{ flex: 1 }}>{field(t("schedules.field.every"), <input data-testid="schedule-amount" inputMode="numeric" value={form.amount} onChange={(e) => set("amount", e.target.value)} style={input} />)}</div>
            <select data-testid="schedule-unit" value={form.unit} onChange={(e) => set("unit", e.target.value as ScheduleForm["unit"])} style={{ ...input, width: 110 }}>
              {(["second", "minute", "hour", "day"] as const).map((u) => (
                <option key={u} value={u}>
                  {t(`schedules.unit.${u}`)}
                </option>
              ))}
            </select>
          </div>
        ) : null}
        {form.kind === "daily" || form.kind === "weekly" ? field(t("schedules.field.time"), <input data-testid="schedule-time" value={form.time} onChange={(e) => set("time", e.target.value)} style={input} />) : null}
        {form.kind === "weekly" ? (
          <div data-testid="schedule-weekdays" style={{ display: "flex", gap: 4 }}>
            {WEEKDAY_ORDER.map((d) => (
              <PillButton key={d} label={t(`schedules.weekday.${d}`)} active={form.weekdays.includes(d)} onPress={() => set("weekdays", form.weekdays.includes(d) ? form.weekdays.filter((x) => x !== d) : [...form.weekdays, d])} />
            ))}
          </div>
        ) : null}
        <div style={{ display: "flex", gap: 10 }}>
          <div style={{ flex: 1 }}>{field(t("schedules.field.timezone"), <input data-testid="schedule-timezone" value={form.timezone} onChange={(e) => set("timezone", e.target.value.trim())} style={input} />)}</div>
          <div style={{ flex: 1 }}>
            {field(
              t("schedules.field.misfire"),
              <select data-testid="schedule-misfire" value={form.misfire} onChange={(e) => set("misfire", e.target.value as ScheduleForm["misfire"])} style={input} title={t(`schedules.misfire.${form.misfire}.help`)}>
                <option value="catch_up_once">{t("schedules.misfire.catch_up_once")}</option>
                <option value="skip">{t("schedules.misfire.skip")}</option>
              </select>,
            )}
          </div>
        </div>
        <div style={{ fontSize: 12, color: c.textMuted }}>{t(`schedules.misfire.${form.misfire}.help`)}</div>
        {manageWatchers ? (
          <div data-testid="schedule-watchers" style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary }}>
            {t("schedules.screen.watchers")}
            <div style={{ display: "flex", gap: 4, flexWrap: "wrap" }}>
              {props.members?.map((m) => (
                <PillButton key={m.userId} testId={`schedule-watcher-${m.name}`} label={m.name} active={watchers.includes(m.userId)} onPress={() => setWatchers(watchers.includes(m.userId) ? watchers.filter((w) => w !== m.userId) : [...watchers, m.userId])} />
              ))}
            </div>
          </div>
        ) : null}
        {conflict ? (
          <div data-testid="schedule-conflict" role="alert" style={{ display: "flex", flexDirection: "column", gap: 8, padding: 10, borderRadius: 8, border: `1px solid ${c.blocked}`, fontSize: 13 }}>
            {conflict.kind === "conflict" ? (
              <>
                <span>{t("schedules.conflict")}</span>
                <div style={{ display: "flex", gap: 8 }}>
                  <PillButton
                    testId="schedule-keep-mine"
                    label={t("schedules.conflict.keepMine")}
                    onPress={() => {
                      setRevision(conflict.hub.revision);
                      setConflict(null);
                      void save(conflict.hub.revision);
                    }}
                  />
                  <PillButton
                    testId="schedule-take-theirs"
                    label={t("schedules.conflict.takeTheirs")}
                    onPress={() => {
                      setForm(formOf(conflict.hub));
                      setRevision(conflict.hub.revision);
                      setConflict(null);
                    }}
                  />
                </div>
              </>
            ) : (
              <span>{t(conflict.kind === "vanished" ? "schedules.conflict.vanished" : "schedules.conflict.rereadFailed")}</span>
            )}
          </div>
        ) : null}
        {error ? <div role="alert" data-testid="schedule-error" style={{ color: c.failed, fontSize: 13 }}>{error}</div> : null}
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <span data-testid="schedule-problem" style={{ fontSize: 12, color: c.textMuted, flex: 1 }}>
            {problem && dirty ? t(`schedules.problem.${problem}`) : ""}
          </span>
          <PillButton label={t("schedules.cancel")} onPress={close} />
          <PillButton primary testId="schedule-save" label={t("schedules.save")} disabled={busy || problem !== null || !!conflict} onPress={() => void save()} />
        </div>
      </div>
      {askClose ? (
        <Modal label={t("schedules.closeConfirm")} onClose={() => setAskClose(false)}>
          <div style={{ marginBottom: 14, fontSize: 14 }}>{t("schedules.closeConfirm")}</div>
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
            <PillButton label={t("schedules.cancel")} onPress={() => setAskClose(false)} />
            <PillButton primary label={t("schedules.closeConfirm.go")} onPress={props.onClose} />
          </div>
        </Modal>
      ) : null}
    </Modal>
  );
}

async function reread(cfg: HubConfig, scheduleId: string): Promise<Conflict> {
  try {
    const body = await hubRead<{ scheduled_task?: Schedule }>(cfg, hubPath(["api", "scheduled-tasks", scheduleId], { network_id: cfg.networkId || undefined }));
    return body?.scheduled_task ? { kind: "conflict", hub: body.scheduled_task } : { kind: "vanished" };
  } catch (e) {
    // The read layer says a status only in its text.
    return e instanceof Error && e.message === "HTTP 404" ? { kind: "vanished" } : { kind: "rereadFailed" };
  }
}

export const latestRun = async (cfg: HubConfig, scheduleId: string): Promise<Record<string, unknown> | null> => {
  try {
    const body = await fetchScheduledRuns(cfg, scheduleId, 1);
    const runs = Array.isArray(body?.runs) ? body.runs : [];
    return (runs[0] as Record<string, unknown>) ?? null;
  } catch {
    return null;
  }
};
