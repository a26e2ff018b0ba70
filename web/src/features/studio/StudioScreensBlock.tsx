// The live screens of the production feed: the list of pages the agents
// build, with the feed's own states.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { AdapterState, StudioFeedSnapshot } from "./studioAdapter";

export function StudioScreensBlock({ state, online }: { state: AdapterState | null; online: number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const kind = state?.kind ?? "loading";
  const note =
    kind === "loading" ? t("studio.screens.loading") : kind === "unauthorized" ? t("studio.screens.unauthorized") : kind === "offline" ? t("studio.screens.offline") : kind === "empty" ? t("studio.screens.empty") : null;
  return (
    <section data-testid="studio-screens" data-state={kind} style={{ display: "flex", flexDirection: "column", gap: 8, padding: "10px 12px", borderRadius: 12, border: `1px solid ${c.border}`, background: c.card }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
        <span style={{ fontSize: 14, fontWeight: 640 }}>{t("studio.screens.title")}</span>
        {state?.kind === "ready" ? <span style={{ fontSize: 12, color: c.textMuted }}>{t("studio.screens.count", { screens: state.pages.length })}</span> : null}
        {state?.kind === "ready" ? <span style={{ fontSize: 11.5, color: c.running }}>{t("studio.screens.live")}</span> : null}
      </div>
      {note ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{note}</span> : null}
      {state?.kind === "ready" ? (
        <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
          {state.pages.map((p) => (
            <span key={p.id} data-testid="studio-screen-page" data-id={p.id} style={{ padding: "5px 10px", borderRadius: 8, fontSize: 12.5, background: `color-mix(in srgb, ${c.accent} 9%, transparent)` }}>
              {p.name}
            </span>
          ))}
        </div>
      ) : null}
      {state && (state.kind === "ready" || state.kind === "empty") ? <Hud snapshot={state.snapshot} online={online} /> : null}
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

// The feed's head-up figures; tests count only when the feed confirms them.
function Hud({ snapshot, online }: { snapshot: StudioFeedSnapshot; online: number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const open = snapshot.items.filter((i) => i.column !== "done").length;
  const figures: [string, string][] = [
    [t("studio.hud.online"), String(online)],
    [t("studio.hud.active"), String(open)],
    [t("studio.hud.done"), String(snapshot.items.length - open)],
    [t("studio.hud.merges"), String(snapshot.totals.merges)],
    [t("studio.hud.files"), String(snapshot.totals.files)],
  ];
  return (
    <div data-testid="studio-hud" style={{ display: "flex", flexWrap: "wrap", gap: 14, alignItems: "baseline", fontSize: 12 }}>
      <span style={{ fontWeight: 640 }}>{t("studio.hud.title")}</span>
      {figures.map(([label, value]) => (
        <span key={label} style={{ color: c.textSecondary }}>
          {label} <b style={{ color: c.text, fontVariantNumeric: "tabular-nums" }}>{value}</b>
        </span>
      ))}
      {snapshot.testsPassed !== null ? <span style={{ color: c.running }}>{t("studio.hud.testsPassed", { count: snapshot.testsPassed })}</span> : null}
      <span style={{ color: c.textMuted }}>{t("studio.hud.commitTotal", { count: snapshot.totals.commits })}</span>
    </div>
  );
}
