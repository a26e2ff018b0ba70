// The live screens of the production feed: the list of pages the agents
// build, with the feed's own states.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { revisionAt, STUDIO_MES_ADAPTER_ID, type AdapterState, type StudioFeedSnapshot, type StudioPage } from "./studioAdapter";
import type { ChannelState } from "./studioEvents";
import { hourlyPulse, MINUTE_WINDOW, minuteActivity, twoDigits } from "./studioHud";
import { fetchScreenPage, SCREEN_FRAME_URL, screenFrameDocument, type ScreenReply } from "./studioPreview";

export function StudioScreensBlock({ cfg, state, online, channel, eventTimes, now, onRetry }: { cfg: HubConfig; state: AdapterState | null; online: number; channel: ChannelState; eventTimes: readonly (number | null)[]; now: number; onRetry(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [chosen, setChosen] = useState<string | null>(null);
  const ready = state?.kind === "ready" ? state : null;
  const page = ready?.pages.find((p) => p.id === chosen) ?? null;
  const revision = page && ready ? revisionAt(page, ready.now) : null;
  const kind = state?.kind ?? "loading";
  // An answer that refused (http_…, hub_ok) failed to load; no answer at all
  // is a connection to try again later.
  const offline = state?.kind === "offline" ? state.reason : null;
  const note =
    kind === "loading"
      ? t("studio.screens.loading")
      : kind === "unauthorized"
        ? t("studio.screens.unauthorized")
        : offline !== null
          ? offline === "network" || offline === "timeout"
            ? t("studio.screens.offline")
            : t("studio.screens.failed")
          : kind === "empty"
            ? t("studio.screens.empty")
            : null;
  return (
    <section data-testid="studio-screens" data-adapter={STUDIO_MES_ADAPTER_ID} data-state={kind} style={{ display: "flex", flexDirection: "column", gap: 8, padding: "10px 12px", borderRadius: 12, border: `1px solid ${c.border}`, background: c.card }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
        <span style={{ fontSize: 14, fontWeight: 640 }}>{t("studio.screens.title")}</span>
        {state?.kind === "ready" ? <span style={{ fontSize: 12, color: c.textMuted }}>{t("studio.screens.count", { screens: state.pages.length })}</span> : null}
        {state?.kind === "ready" ? <span style={{ fontSize: 11.5, color: c.running }}>{t("studio.screens.live")}</span> : null}
        <span style={{ flex: 1 }} />
        <ChannelBadge state={channel} />
      </div>
      {note ? (
        <span data-testid="studio-screens-note" style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12.5, color: c.textSecondary }}>
          {note}
          {offline !== null ? (
            <button type="button" data-testid="studio-screens-retry" onClick={onRetry} style={{ padding: "2px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}>
              {t("studio.screens.retry")}
            </button>
          ) : null}
        </span>
      ) : null}
      {state?.kind === "ready" ? (
        <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
          {state.pages.map((p) => (
            <button key={p.id} type="button" data-testid="studio-screen-page" data-id={p.id} aria-pressed={p.id === chosen} onClick={() => setChosen(p.id === chosen ? null : p.id)} style={{ padding: "5px 10px", borderRadius: 8, border: `1px solid ${p.id === chosen ? c.accent : "transparent"}`, fontSize: 12.5, fontFamily: "inherit", color: c.text, cursor: "pointer", background: `color-mix(in srgb, ${c.accent} 9%, transparent)` }}>
              {p.name}
            </button>
          ))}
        </div>
      ) : null}
      {page ? <ScreenPreview key={`${page.id}@${revision?.commit ?? ""}`} cfg={cfg} page={page} commit={revision?.commit ?? ""} /> : null}
      {state && (state.kind === "ready" || state.kind === "empty") ? <Hud snapshot={state.snapshot} online={online} live={channel === "live"} eventTimes={eventTimes} now={now} /> : null}
      {state && (state.kind === "ready" || state.kind === "empty") && state.snapshot.items.length > 0 ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
          {state.snapshot.items.slice(0, 6).map((item) => (
            <div key={item.id} data-testid="studio-feed-item" data-column={item.column} style={{ display: "flex", gap: 8, fontSize: 12.5 }}>
              <span style={{ flex: 1 }}>{item.title}</span>
              <span style={{ color: c.textSecondary }}>{t(`studio.col.${item.column}`)}</span>
              <b style={{ fontVariantNumeric: "tabular-nums" }}>{item.progressPct}%</b>
            </div>
          ))}
        </div>
      ) : null}
    </section>
  );
}

// The event channel's trouble, when there is any; a channel that delivers or
// a feed read as JSON shows nothing here.
function ChannelBadge({ state }: { state: ChannelState }) {
  const { t } = useTranslation();
  const c = theme.colors;
  if (state !== "reconnecting" && state !== "disconnected") return <span data-testid="studio-channel" data-state={state} hidden />;
  const hue = state === "disconnected" ? c.failed : c.blocked;
  return (
    <span data-testid="studio-channel" data-state={state} role="status" style={{ fontSize: 11.5, fontWeight: 600, padding: "2px 8px", borderRadius: 999, color: hue, background: `color-mix(in srgb, ${hue} 12%, transparent)` }}>
      {t(state === "disconnected" ? "studio.channelDown" : "studio.channelReconnecting")}
    </span>
  );
}

// The feed's head-up figures; tests count only when the feed confirms them.
function Hud({ snapshot, online, live, eventTimes, now }: { snapshot: StudioFeedSnapshot; online: number; live: boolean; eventTimes: readonly (number | null)[]; now: number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const open = snapshot.items.filter((i) => i.column !== "done").length;
  const pulse = hourlyPulse(snapshot.pulse, eventTimes, now);
  const minutes = minuteActivity(eventTimes, now);
  const figures: [string, string, string][] = [
    ["online", t("studio.hud.online"), String(online)],
    ["active", t("studio.hud.active"), String(open)],
    ["done", t("studio.hud.done"), String(snapshot.items.length - open)],
    ["merges", t("studio.hud.merges"), String(snapshot.totals.merges)],
    ["files", t("studio.hud.files"), String(snapshot.totals.files)],
  ];
  // Commits by the hour come only from the feed's own pulse.
  if (pulse.source === "feed") figures.push(["commits8h", t("studio.hud.commits8h"), String(pulse.total)]);
  const tests = snapshot.testsPassed !== null ? t("studio.hud.testsPassed", { count: snapshot.testsPassed }) : snapshot.testFiles !== null ? t("studio.hud.testSuites", { count: snapshot.testFiles }) : null;
  return (
    <div data-testid="studio-hud" style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 14, alignItems: "baseline", fontSize: 12 }}>
        <span style={{ display: "flex", flexDirection: "column" }}>
          <span style={{ fontWeight: 640 }}>{t("studio.hud.title")}</span>
          <span style={{ fontSize: 10.5, color: c.textMuted }}>{t("studio.hud.subtitle")}</span>
        </span>
        {figures.map(([key, label, value]) => (
          <span key={key} data-testid={`studio-hud-${key}`} style={{ color: c.textSecondary, whiteSpace: "nowrap" }}>
            {label} <b style={{ color: c.text, fontVariantNumeric: "tabular-nums" }}>{value}</b>
          </span>
        ))}
        <span data-testid="studio-hud-commits" style={{ color: c.textMuted, whiteSpace: "nowrap" }}>
          {t("studio.hud.commitTotal", { count: snapshot.totals.commits })}
        </span>
        {tests ? (
          <span data-testid="studio-hud-tests" style={{ color: snapshot.testsPassed !== null ? c.running : c.textSecondary, whiteSpace: "nowrap" }}>
            {tests}
          </span>
        ) : null}
        {live ? (
          <span data-testid="studio-hud-monitoring" style={{ color: c.running, fontWeight: 600 }}>
            ● {t("studio.hud.monitoring")}
          </span>
        ) : null}
      </div>
      <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(220px, 1fr))", gap: 12 }}>
        <Bars
          testId="studio-hud-pulse"
          title={t("studio.hud.pulse")}
          note={pulse.peak ? t("studio.hud.peak", { hour: twoDigits(pulse.peak.hour), count: pulse.peak.count }) : t("studio.hud.none")}
          counts={pulse.hours.map((h) => h.count)}
          labels={pulse.hours.map((h) => twoDigits(h.hour))}
          label={pulse.hours.map((h) => `${twoDigits(h.hour)}:00 ${h.count}`).join(", ")}
        />
        <Bars
          testId="studio-hud-minutes"
          title={t("studio.hud.minutes", { count: MINUTE_WINDOW })}
          note={minutes.some((n) => n > 0) ? t("studio.eventCount", { count: minutes.reduce((a, b) => a + b, 0) }) : t("studio.hud.none")}
          counts={minutes}
          label={t("studio.hud.perMinute", { counts: minutes.join(" ") })}
        />
      </div>
    </div>
  );
}

// A small bar row; its label carries the numbers for readers of the page.
function Bars({ testId, title, note, counts, labels, label }: { testId: string; title: string; note: string; counts: number[]; labels?: string[]; label: string }) {
  const c = theme.colors;
  const top = Math.max(1, ...counts);
  return (
    <figure data-testid={testId} data-counts={counts.join(",")} aria-label={label} style={{ margin: 0, display: "flex", flexDirection: "column", gap: 4 }}>
      <figcaption style={{ display: "flex", justifyContent: "space-between", gap: 8, fontSize: 11.5 }}>
        <span style={{ color: c.textSecondary }}>{title}</span>
        <span data-testid={`${testId}-note`} style={{ color: c.textMuted }}>
          {note}
        </span>
      </figcaption>
      <div style={{ display: "flex", alignItems: "flex-end", gap: 3, height: 30 }}>
        {counts.map((n, i) => (
          <span key={i} style={{ flex: 1, height: `${Math.max(8, (n / top) * 100)}%`, borderRadius: 2, background: n > 0 ? c.accent : `color-mix(in srgb, ${c.text} 9%, transparent)` }} />
        ))}
      </div>
      {labels ? (
        <div data-testid="studio-hud-hours" style={{ display: "flex", gap: 3, fontSize: 9.5, color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>
          {labels.map((l, i) => (
            <span key={i} style={{ flex: 1, textAlign: "center" }}>
              {l}
            </span>
          ))}
        </div>
      ) : null}
    </figure>
  );
}

// One screen page. Hub HTML runs only inside the app's screen frame page: a
// sandboxed frame of its own opaque origin, served with a policy that lets
// its inline script run and reach nothing (no network, no app, no bridge).
function ScreenPreview({ cfg, page, commit }: { cfg: HubConfig; page: StudioPage; commit: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [reply, setReply] = useState<{ attempt: number; result: ScreenReply } | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (!commit) return;
    const controller = new AbortController();
    void fetchScreenPage(cfg, page, commit, controller.signal).then((result) => {
      if (!controller.signal.aborted) setReply({ attempt, result });
    });
    return () => controller.abort();
  }, [cfg, page, commit, attempt]);
  const current = reply?.attempt === attempt ? reply.result : null;
  const state = !commit ? "none" : current === null ? "loading" : current.ok ? "ready" : "failed";
  // Full screen covers the window with the same frame, so the page is not
  // loaded again.
  const [full, setFull] = useState(false);
  useEffect(() => {
    if (!full) return;
    const onKey = (e: KeyboardEvent) => (e.key === "Escape" ? setFull(false) : undefined);
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [full]);
  return (
    <div data-testid="studio-preview" data-state={state} data-full={full ? "true" : "false"} style={full ? { position: "fixed", inset: 0, zIndex: 50, padding: 20, display: "flex", flexDirection: "column", gap: 8, background: c.bg } : { display: "flex", flexDirection: "column", gap: 6 }}>
      <span style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, fontWeight: 640 }}>
        <span style={{ flex: 1 }}>
          {t("studio.preview.title")} · {page.name}
        </span>
        {current?.ok ? (
          <button type="button" data-testid="studio-preview-full" aria-pressed={full} onClick={() => setFull(!full)} style={{ padding: "2px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontSize: 12, fontWeight: 500, fontFamily: "inherit", cursor: "pointer" }}>
            {full ? t("studio.preview.exitFullscreen") : t("studio.screens.fullscreen")}
          </button>
        ) : null}
      </span>
      {state === "none" ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("studio.preview.none")}</span> : null}
      {state === "loading" ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("studio.preview.loading")}</span> : null}
      {state === "failed" ? (
        <span style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 12.5, color: c.failed }}>
          {t("studio.preview.failed")}
          <button type="button" data-testid="studio-preview-retry" onClick={() => setAttempt(attempt + 1)} style={{ padding: "2px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}>
            {t("studio.screens.retry")}
          </button>
        </span>
      ) : null}
      {current?.ok ? <ScreenFrame key={attempt} title={page.name} html={current.html} full={full} /> : null}
    </div>
  );
}

// A new frame for every page and retry: the frame page takes one document.
function ScreenFrame({ title, html, full }: { title: string; html: string; full: boolean }) {
  const frame = useRef<HTMLIFrameElement>(null);
  useEffect(() => {
    let sent = false;
    const onMessage = (event: MessageEvent) => {
      // Only the frame page's own greeting, once; anything the screen posts
      // later is not ours to answer.
      const target = frame.current?.contentWindow;
      if (sent || !target || event.source !== target || event.data !== "screen-frame-ready") return;
      sent = true;
      // The frame's origin is opaque and cannot be named.
      target.postMessage(screenFrameDocument(html), "*");
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [html]);
  return <iframe ref={frame} data-testid="studio-preview-frame" title={title} src={SCREEN_FRAME_URL} sandbox="allow-scripts" referrerPolicy="no-referrer" style={{ width: "100%", height: full ? "auto" : 320, flex: full ? 1 : undefined, border: `1px solid ${theme.colors.border}`, borderRadius: 8, background: "#fff" }} />;
}
