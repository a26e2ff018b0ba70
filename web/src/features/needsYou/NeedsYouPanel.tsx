// "需要你": what waits for the user, read every 30 s while the window is
// visible and focused; a Hub without it shows nothing.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchNeedsYou } from "#/hub/needsYou";
import { registerTranslations, useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { countForKind, filterNeedsYouItems, NEEDS_YOU_KIND_ORDER, NEEDS_YOU_POLL_MS, NEEDS_YOU_PREVIEW_CAP, resolveNeedsYouRoute, shouldPollNeedsYou, type NeedsYouKind, type NeedsYouRoute, type NeedsYouSnapshot } from "./model";

registerTranslations({
  "needsYou.title": ["需要你", "Needs you"],
  "needsYou.all": ["全部", "All"],
  "needsYou.kind.reply": ["回复", "Replies"],
  "needsYou.kind.alert": ["告警", "Alerts"],
  "needsYou.kind.approval": ["审批", "Approvals"],
  "needsYou.kind.failed_task": ["失败任务", "Failed tasks"],
  "needsYou.showAll": ["查看全部（{n}）", "Show all ({n})"],
  "needsYou.legacyMissing": ["Hub 没有返回这一类的条目", "The Hub returned no items of this kind"],
  "needsYou.kindClearedAnnouncement": ["这一类已处理完，已切回全部", "Nothing left of this kind; showing all"],
});

export function NeedsYouPanel({ cfg, userId, networkId, onRoute }: { cfg: HubConfig; userId: string; networkId: string; onRoute(route: Exclude<NeedsYouRoute, null>): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Text on the accent: the dark schemes' accents are light.
  const onAccent = theme.themeMode() === "dark" ? c.bg : "#fff";
  const [snapshot, setSnapshot] = useState<NeedsYouSnapshot | null>(null);
  const [gone, setGone] = useState(false);
  const [kind, setKind] = useState<NeedsYouKind | null>(null);
  const [all, setAll] = useState(false);
  const kindRef = useRef(kind);
  useEffect(() => {
    kindRef.current = kind;
  }, [kind]);

  useEffect(() => {
    let mounted = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let running = false;
    const run = async () => {
      if (!mounted || running) return;
      if (!shouldPollNeedsYou(mounted, document.visibilityState, document.hasFocus())) return;
      running = true;
      try {
        const result = await fetchNeedsYou(cfg, { userId, networkId, kind: kindRef.current });
        if (!mounted) return;
        if (result.kind === "unsupported") setGone(true);
        else if (result.kind === "ok" || result.kind === "not_modified") setSnapshot(result.snapshot);
        else if (result.kind === "kind_unsupported") {
          const again = await fetchNeedsYou(cfg, { userId, networkId });
          if (mounted && (again.kind === "ok" || again.kind === "not_modified")) setSnapshot(again.snapshot);
        }
      } catch {
        // The next round asks again.
      } finally {
        running = false;
      }
    };
    const schedule = () => {
      timer = setTimeout(async () => {
        await run();
        if (mounted) schedule();
      }, NEEDS_YOU_POLL_MS);
    };
    void run();
    schedule();
    const wake = () => void run();
    document.addEventListener("visibilitychange", wake);
    window.addEventListener("focus", wake);
    return () => {
      mounted = false;
      if (timer) clearTimeout(timer);
      document.removeEventListener("visibilitychange", wake);
      window.removeEventListener("focus", wake);
    };
  }, [cfg, userId, networkId]);

  // A kind with nothing left falls back to all, and says so.
  const cleared = kind !== null && snapshot !== null && countForKind(snapshot, kind) === 0;
  const shownKind = cleared ? null : kind;
  const items = snapshot ? filterNeedsYouItems(snapshot.items, shownKind) : [];
  const announce = cleared ? t("needsYou.kindClearedAnnouncement") : "";
  if (gone || !snapshot || snapshot.total === 0) return null;
  const shown = all ? items : items.slice(0, NEEDS_YOU_PREVIEW_CAP);
  const missing = shownKind !== null && items.length === 0 && countForKind(snapshot, shownKind) > 0;
  const pick = (next: NeedsYouKind | null) => {
    setKind(next);
    setAll(false);
  };
  return (
    <section data-testid="needs-you" style={{ margin: "0 12px 10px", border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: "8px 10px" }}>
      <div style={{ display: "flex", alignItems: "center", gap: 6, marginBottom: 6 }}>
        <span style={{ fontSize: 13, fontWeight: 600, color: c.text }}>{t("needsYou.title")}</span>
        <span data-testid="needs-you-total" style={{ fontSize: 11, minWidth: 18, textAlign: "center", padding: "1px 6px", borderRadius: 999, background: c.failed, color: onAccent }}>
          {snapshot.total > 99 ? "99+" : snapshot.total}
        </span>
      </div>
      <div role="tablist" style={{ display: "flex", gap: 4, flexWrap: "wrap", marginBottom: 6 }}>
        {[null, ...NEEDS_YOU_KIND_ORDER].map((k) => (
          <button
            key={k ?? "all"}
            type="button"
            role="tab"
            aria-selected={k === shownKind}
            data-testid={`needs-you-filter-${k ?? "all"}`}
            onClick={() => pick(k)}
            style={{ border: `1px solid ${k === shownKind ? c.accent : c.border}`, background: k === shownKind ? c.accent : "transparent", color: k === shownKind ? onAccent : c.textSecondary, borderRadius: 999, padding: "1px 8px", fontSize: 11, cursor: "pointer", fontFamily: "inherit" }}
          >
            {k ? t("needsYou.kind." + k) : t("needsYou.all")} {countForKind(snapshot, k)}
          </button>
        ))}
      </div>
      {missing ? <div style={{ fontSize: 12, color: c.textSecondary }}>{t("needsYou.legacyMissing")}</div> : null}
      <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
        {shown.map((item) => {
          const route = resolveNeedsYouRoute(item, networkId);
          return (
            <button
              key={item.kind + ":" + item.id}
              type="button"
              data-testid="needs-you-item"
              data-kind={item.kind}
              disabled={!route}
              onClick={() => route && onRoute(route)}
              style={{ display: "flex", flexDirection: "column", alignItems: "flex-start", gap: 1, border: "none", background: "transparent", borderRadius: 7, padding: "5px 6px", cursor: route ? "pointer" : "default", textAlign: "left", fontFamily: "inherit", minWidth: 0 }}
            >
              <span style={{ fontSize: 12.5, color: c.text, fontWeight: 500, maxWidth: "100%", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{item.title}</span>
              {item.preview ? <span style={{ fontSize: 11.5, color: c.textSecondary, maxWidth: "100%", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{item.preview}</span> : null}
            </button>
          );
        })}
      </div>
      {!all && items.length > NEEDS_YOU_PREVIEW_CAP ? (
        <button type="button" data-testid="needs-you-show-all" onClick={() => setAll(true)} style={{ border: "none", background: "transparent", color: c.accent, fontSize: 12, cursor: "pointer", padding: "4px 6px" }}>
          {t("needsYou.showAll", { n: items.length })}
        </button>
      ) : null}
      <div role="status" style={{ position: "absolute", width: 1, height: 1, overflow: "hidden", clip: "rect(0 0 0 0)" }}>
        {announce}
      </div>
    </section>
  );
}
