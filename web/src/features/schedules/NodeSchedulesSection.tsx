// The "定时任务" section of the node page: the node's Hub schedules with the
// latest run of each, pause and resume, delete with confirmation, and the
// editor for new and existing ones.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubHealthCapabilities } from "#/hub/identity";
import { cancelScheduledTask, fetchScheduledTasks, purgeScheduledTask, SCHEDULE_PURGE_CAPABILITY, setScheduledTaskStatus } from "#/hub/schedules";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { Badge, Notice, PillButton } from "#/ui/sectionBits";
import { describeSchedule, deviceTimeZone, formatRelative, runErrorText, schedulesOfNode, shownError, sortSchedules, type Schedule } from "./model";
import { latestRun, ScheduleEditor } from "./ScheduleEditor";

type Load = { state: "loading" } | { state: "ready"; list: Schedule[] } | { state: "error"; message: string; previous: Schedule[] | null };
type Run = Record<string, unknown> | null;

const errorText = shownError;
// Deleted ones are gone from the node's view even when the Hub only cancels them.
const shown = (s: Schedule) => s.status !== "cancelled";

export function NodeSchedulesSection({ cfg, alias, nodeId, readOnly }: { cfg: HubConfig; alias: string; nodeId: string; readOnly: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [load, setLoad] = useState<Load>({ state: "loading" });
  const [runs, setRuns] = useState<Record<string, Run>>({});
  const runKeys = useRef(new Map<string, string>());
  const [editing, setEditing] = useState<Schedule | "new" | null>(null);
  const [deleting, setDeleting] = useState<Schedule | null>(null);
  const [note, setNote] = useState("");
  const [busy, setBusy] = useState("");
  const [purge, setPurge] = useState(false);
  const [now, setNow] = useState(() => Date.now());
  const zone = deviceTimeZone();

  const refresh = async () => {
    try {
      const body = await fetchScheduledTasks(cfg);
      const all = Array.isArray(body?.scheduled_tasks) ? (body.scheduled_tasks as Schedule[]) : [];
      const list = sortSchedules(schedulesOfNode(all, nodeId, alias).filter(shown));
      setLoad({ state: "ready", list });
      setNow(Date.now());
      // One run per schedule, read again only when its last run moved or is still open.
      for (const s of list) {
        const key = String(s.last_run_at ?? "");
        const open = (r: Run) => r?.status === "pending" || r?.status === "queued";
        if (runKeys.current.get(s.schedule_id) === key && !open(runs[s.schedule_id] ?? null)) continue;
        runKeys.current.set(s.schedule_id, key);
        if (!s.last_run_at) continue;
        void latestRun(cfg, s.schedule_id).then((r) => setRuns((m) => ({ ...m, [s.schedule_id]: r })));
      }
    } catch (e) {
      setLoad((prev) => ({ state: "error", message: errorText(e), previous: prev.state === "ready" ? prev.list : prev.state === "error" ? prev.previous : null }));
    }
  };

  useEffect(() => {
    if (!nodeId) return;
    void refresh();
    void fetchHubHealthCapabilities(cfg).then((caps) => setPurge(caps.includes(SCHEDULE_PURGE_CAPABILITY)));
  }, [cfg, nodeId]); // eslint-disable-line react-hooks/exhaustive-deps

  if (!nodeId) return <Notice text={t("schedules.section.noNodeId")} />;

  const toggle = async (s: Schedule) => {
    setBusy(s.schedule_id);
    setNote("");
    try {
      await setScheduledTaskStatus(cfg, s, s.status === "paused" ? "active" : "paused");
      await refresh();
    } catch (e) {
      setNote(t("schedules.actionFailed", { message: errorText(e) }));
    } finally {
      setBusy("");
    }
  };

  const remove = async (s: Schedule) => {
    setDeleting(null);
    setBusy(s.schedule_id);
    setNote("");
    try {
      if (purge) {
        // Stopped first, so that no run starts while the record goes.
        if (s.status === "active") await setScheduledTaskStatus(cfg, s, "paused").catch(() => undefined);
        await purgeScheduledTask(cfg, s.schedule_id);
      } else {
        await cancelScheduledTask(cfg, s.schedule_id);
      }
      await refresh();
    } catch (e) {
      setNote(t("schedules.deleteFailed", { message: errorText(e) }));
    } finally {
      setBusy("");
    }
  };

  const list = load.state === "ready" ? load.list : load.state === "error" ? load.previous : null;
  return (
    <section data-testid="node-schedules" data-state={load.state} style={{ display: "flex", flexDirection: "column", gap: 12, fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <div style={{ display: "flex", alignItems: "center", gap: 12, flexWrap: "wrap" }}>
        <div style={{ flex: "1 1 220px", fontSize: 13, lineHeight: 1.6, color: c.textSecondary }}>{t("schedules.section.intro")}</div>
        {readOnly ? null : <PillButton primary testId="node-schedule-new" label={t("schedules.create")} onPress={() => setEditing("new")} />}
      </div>
      {load.state === "loading" ? <Notice text={t("schedules.section.loading")} /> : null}
      {load.state === "error" ? (
        <div role="alert" style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, color: c.failed }}>
          <span>
            {t("schedules.section.readFailed")} {load.message} {load.previous ? t("schedules.section.previous") : ""}
          </span>
          <PillButton label={t("schedules.section.retry")} onPress={() => void refresh()} />
        </div>
      ) : null}
      {note ? <Notice text={note} tone="error" testId="node-schedule-note" /> : null}
      {list && list.length === 0 ? (
        <div data-testid="node-schedules-empty" style={{ border: `1px dashed ${c.border}`, borderRadius: 10, padding: "18px 16px", textAlign: "center" }}>
          <div style={{ fontWeight: 600, fontSize: 14 }}>{t("schedules.section.empty")}</div>
          <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 4 }}>{t("schedules.section.emptyBody")}</div>
        </div>
      ) : null}
      {list && list.length > 0 ? (
        <div style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.card }}>
          {list.map((s, i) => {
            const run = runs[s.schedule_id];
            const when = s.status === "active" && s.next_run_at ? t("schedules.next", { when: formatRelative(Date.parse(s.next_run_at), now, zone) }) : s.last_run_at ? t("schedules.last", { when: formatRelative(Date.parse(s.last_run_at), now, zone) }) : "";
            const name = s.name || s.schedule_id;
            return (
              <div key={s.schedule_id} data-testid="node-schedule-row" data-schedule-id={s.schedule_id} data-status={s.status} style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap", padding: "10px 14px", borderTop: i ? `1px solid ${c.border}` : "none" }}>
                <div style={{ flex: "1 1 180px", minWidth: 0 }}>
                  <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
                    <span style={{ fontWeight: 600, fontSize: 13.5, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{name}</span>
                    <Badge testId="node-schedule-status" text={t(`schedules.status.${s.status ?? "active"}`)} tone={s.status === "active" ? "accent" : s.status === "paused" ? "warn" : "muted"} />
                  </div>
                  <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 3 }}>
                    <span data-testid="node-schedule-plan">{describeSchedule(s, { now, viewerZone: zone })}</span>
                    {when ? <span data-testid="node-schedule-when"> · {when}</span> : null}
                    {run?.status ? <span> · {t(`schedules.run.${String(run.status)}`)}</span> : null}
                    {run && runErrorText(run) ? <span style={{ color: c.failed }}> · {runErrorText(run)}</span> : null}
                  </div>
                </div>
                {readOnly ? null : (
                  <div style={{ display: "flex", gap: 10 }}>
                    {s.status === "active" || s.status === "paused" ? (
                      <PillButton testId="node-schedule-toggle" label={t(s.status === "paused" ? "schedules.resume" : "schedules.pause", { name: "" }).trim()} title={t(s.status === "paused" ? "schedules.resume" : "schedules.pause", { name })} disabled={busy === s.schedule_id} onPress={() => void toggle(s)} />
                    ) : null}
                    <PillButton testId="node-schedule-edit" label={t("schedules.editShort")} title={t("schedules.openEditor")} onPress={() => setEditing(s)} />
                    <PillButton testId="node-schedule-delete" label={t("schedules.deleteShort")} title={t("schedules.delete", { name })} disabled={busy === s.schedule_id} onPress={() => setDeleting(s)} />
                  </div>
                )}
              </div>
            );
          })}
        </div>
      ) : null}
      {editing ? (
        <ScheduleEditor
          cfg={cfg}
          targets={[{ nodeId, alias }]}
          fixedTarget={{ nodeId, alias }}
          schedule={editing === "new" ? null : editing}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            void refresh();
          }}
        />
      ) : null}
      {deleting ? (
        <Modal label={t("schedules.deleteConfirm.title")} onClose={() => setDeleting(null)} testId="node-schedule-delete-confirm">
          <div style={{ fontSize: 15, fontWeight: 600, marginBottom: 8 }}>{t("schedules.deleteConfirm.title")}</div>
          <div style={{ fontSize: 13.5, lineHeight: 1.6, marginBottom: 16 }}>{t(deleting.status === "active" ? "schedules.deleteConfirm.running" : "schedules.deleteConfirm.stopped", { name: deleting.name || deleting.schedule_id })}</div>
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
            <PillButton label={t("schedules.cancel")} onPress={() => setDeleting(null)} />
            <PillButton primary testId="node-schedule-delete-go" label={t("schedules.deleteConfirm.go")} onPress={() => void remove(deleting)} />
          </div>
        </Modal>
      ) : null}
    </section>
  );
}
