// A dispatched task opened from the dispatch log: its status polled every
// 5 s, then its events; what was read last stays up when a refresh fails.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchTaskEvents, fetchTaskInspection } from "#/hub/tasks";
import { t } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { DISPATCH_DETAIL_POLL_MS, nextDetailView, nextEventsView, senderOpensChat, type DetailView, type DispatchEvent, type EventsView } from "./dispatchDetail";
import { bucketTone } from "./DispatchLog";

const pad = (n: number) => String(n).padStart(2, "0");
const stamp = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
};
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function DispatchDetail({ cfg, taskId, onBack, onOpenChat }: { cfg: HubConfig; taskId: string; onBack(): void; onOpenChat?(alias: string): void }) {
  const c = theme.colors;
  const [view, setView] = useState<DetailView>({ state: "loading" });
  const [events, setEvents] = useState<EventsView | null>(null);

  usePoll(
    async () => {
      let read: Parameters<typeof nextDetailView>[0];
      try {
        read = { ok: true, inspection: await fetchTaskInspection(cfg, taskId) };
      } catch (e) {
        read = { ok: false, error: messageOf(e) };
      }
      setView((prev) => nextDetailView(read, prev));
      if (read.ok && !read.inspection.task) return;
      const result = await fetchTaskEvents(cfg, taskId);
      setEvents((prev) => nextEventsView(result, prev));
    },
    DISPATCH_DETAIL_POLL_MS,
    [cfg.serverUrl, cfg.token, cfg.networkId, taskId],
  );

  const label = { fontSize: 12, color: c.textMuted, minWidth: 72, flex: "none" } as const;
  const row = { display: "flex", gap: 12, padding: "8px 0", borderBottom: `1px solid ${c.border}`, fontSize: 13, alignItems: "baseline" } as const;
  const section = { fontSize: 12, fontWeight: 600, color: c.textSecondary, margin: "18px 0 6px" } as const;
  const note = (text: string, testId: string, tone = c.textMuted) => (
    <div data-testid={testId} role="status" style={{ fontSize: 12, color: tone, padding: "6px 0" }}>
      {text}
    </div>
  );

  let body;
  if (view.state === "loading") body = note(t("tdispatch.detail.loading"), "task-dispatch-detail-loading");
  else if (view.state === "missing") body = note(t("tdispatch.detail.missing"), "task-dispatch-detail-missing");
  else if (view.state === "error") body = note(t("tdispatch.detail.failed", { msg: view.error }), "task-dispatch-detail-failed", c.failed);
  else {
    const d = view.detail;
    const chat = senderOpensChat(d.from) && onOpenChat;
    body = (
      <>
        {view.stale ? note(t("tdispatch.detail.stale"), "task-dispatch-detail-stale", c.failed) : null}
        <div style={row}>
          <span style={label}>{t("tdispatch.field.id")}</span>
          <span style={{ fontFamily: "ui-monospace, monospace", fontSize: 12, wordBreak: "break-all", color: c.textSecondary }}>{d.id}</span>
        </div>
        <div style={row}>
          <span style={label}>{t("tdispatch.field.status")}</span>
          <span data-testid="task-dispatch-detail-status" data-bucket={d.bucket} style={{ color: bucketTone(d.bucket, c), fontWeight: 600 }}>
            {d.bucket === "unknown" ? d.status : t(`tdispatch.status.${d.bucket}`)}
          </span>
        </div>
        <div style={row}>
          <span style={label}>{t("tdispatch.field.priority")}</span>
          <span data-testid="task-dispatch-detail-priority" style={{ color: d.priority === "HIGH" ? c.failed : c.text, fontWeight: d.priority === "HIGH" ? 700 : 400 }}>
            {d.priority}
          </span>
        </div>
        <div style={row}>
          <span style={label}>{t("tdispatch.field.from")}</span>
          {chat ? (
            <button type="button" data-testid="task-dispatch-detail-from" aria-label={t("tdispatch.openChat", { name: d.from })} onClick={() => onOpenChat(d.from)} style={{ border: "none", background: "transparent", padding: 0, color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer", textAlign: "left" }}>
              {d.from}
            </button>
          ) : (
            <span data-testid="task-dispatch-detail-from">{d.from || "?"}</span>
          )}
        </div>
        <div style={row}>
          <span style={label}>{t("tdispatch.field.to")}</span>
          <span>{d.to || "?"}</span>
        </div>
        {d.expiresMs !== null ? (
          <div style={row}>
            <span style={label}>{t("tdispatch.field.expires")}</span>
            <span style={{ fontVariantNumeric: "tabular-nums" }}>{stamp(d.expiresMs)}</span>
          </div>
        ) : null}
        <div style={section}>{t("tdispatch.field.content")}</div>
        <div data-testid="task-dispatch-detail-content" style={{ fontSize: 13, lineHeight: "20px", whiteSpace: "pre-wrap", wordBreak: "break-word", color: d.content ? c.text : c.textMuted }}>
          {d.content || t("tdispatch.noContent")}
        </div>
        <div style={section}>{t("tdispatch.field.result")}</div>
        <div data-testid="task-dispatch-detail-result" style={{ fontSize: 13, lineHeight: "20px", whiteSpace: "pre-wrap", wordBreak: "break-word", color: d.result ? c.text : c.textMuted }}>
          {d.result || t("tdispatch.noResult")}
        </div>
        {d.timeline.length ? (
          <>
            <div style={section}>{t("tdispatch.timeline")}</div>
            <ol data-testid="task-dispatch-detail-timeline" style={{ margin: 0, padding: 0, listStyle: "none" }}>
              {d.timeline.map((s) => (
                <li key={s.step} style={{ display: "flex", gap: 10, alignItems: "center", fontSize: 12, padding: "4px 0" }}>
                  <span aria-hidden="true" style={{ width: 8, height: 8, borderRadius: 4, background: c.accent, flex: "none" }} />
                  <span style={{ minWidth: 64 }}>{t(`tdispatch.step.${s.step}`)}</span>
                  <span style={{ color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>{stamp(s.ms)}</span>
                </li>
              ))}
            </ol>
          </>
        ) : null}
        <Events view={events} />
      </>
    );
  }

  return (
    <div data-testid="task-dispatch-detail" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "0 2px 16px" }}>
      <button type="button" data-testid="task-dispatch-detail-back" onClick={onBack} style={{ border: "none", background: "transparent", padding: "4px 0", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}>
        ‹ {t("tdispatch.back")}
      </button>
      <h2 style={{ fontSize: 16, fontWeight: 600, margin: "6px 0 8px", color: c.text }}>{t("tdispatch.detail.title")}</h2>
      {body}
    </div>
  );
}

function EventList({ events }: { events: readonly DispatchEvent[] }) {
  const c = theme.colors;
  if (!events.length) return <div style={{ fontSize: 12, color: c.textMuted, padding: "4px 0" }}>{t("tdispatch.events.none")}</div>;
  return (
    <ul data-testid="task-dispatch-detail-events" style={{ margin: 0, padding: 0, listStyle: "none" }}>
      {events.map((e, i) => (
        <li key={i} data-testid="task-dispatch-detail-event" style={{ display: "flex", gap: 10, fontSize: 12, padding: "5px 0", borderBottom: `1px solid ${c.border}` }}>
          <span style={{ color: c.textMuted, fontVariantNumeric: "tabular-nums", flex: "none" }}>{e.ms !== null ? stamp(e.ms) : ""}</span>
          <span style={{ fontWeight: 600 }}>{e.type}</span>
          {e.status ? <span style={{ color: c.textSecondary }}>{e.status}</span> : null}
        </li>
      ))}
    </ul>
  );
}

function Events({ view }: { view: EventsView | null }) {
  const c = theme.colors;
  const head = (extra?: string) => (
    <div style={{ display: "flex", alignItems: "baseline", gap: 8, fontSize: 12, fontWeight: 600, color: c.textSecondary, margin: "18px 0 6px" }}>
      {t("tdispatch.events")}
      {extra ? <span style={{ fontWeight: 400, color: c.textMuted }}>{extra}</span> : null}
    </div>
  );
  if (!view) return head();
  if (view.state === "not-wired") {
    return (
      <div data-testid="task-dispatch-detail-events-state" data-state="not-wired">
        {head()}
        <div style={{ fontSize: 13, fontWeight: 600, color: c.text }}>{t("tdispatch.events.notWired")}</div>
        <div style={{ fontSize: 12, lineHeight: "18px", color: c.textMuted, marginTop: 4 }}>{t("tdispatch.events.notWiredHint")}</div>
      </div>
    );
  }
  if (view.state === "error") {
    return (
      <div data-testid="task-dispatch-detail-events-state" data-state="error">
        {head(view.previous ? t("tdispatch.events.count", { n: view.previous.count }) : undefined)}
        <div role="status" style={{ fontSize: 12, color: c.failed, padding: "2px 0 6px" }}>
          {view.previous ? t("tdispatch.events.lastFailed", { msg: view.error }) : t("tdispatch.events.error")}
        </div>
        {view.previous ? <EventList events={view.previous.events} /> : null}
      </div>
    );
  }
  return (
    <div data-testid="task-dispatch-detail-events-state" data-state="ok">
      {head(t("tdispatch.events.count", { n: view.count }))}
      <EventList events={view.events} />
    </div>
  );
}
