// A task one node gave another, followed on the receiving node: what it is
// doing, how many steps it reported, and, on request, when it reached each
// stamp.
import { useEffect, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ChatRow } from "../model/chatRow";
import { peerActivity, peerTimeline } from "./peer";
import { peerActivityLabel, peerDuration, peerSettled } from "./peerLabels";

const CLOCK_MS = 30_000;
const two = (n: number) => String(n).padStart(2, "0");
const clockText = (ms: number) => {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
};

export function PeerCard({ row }: { row: ChatRow }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [now, setNow] = useState(() => Date.now());
  const [open, setOpen] = useState(false);
  const activity = peerActivity(row, now);
  const settled = peerSettled(activity);
  useEffect(() => {
    if (settled) return;
    const id = setInterval(() => setNow(Date.now()), CLOCK_MS);
    return () => clearInterval(id);
  }, [settled]);
  const timeline = peerTimeline(row);
  const line = peerActivityLabel(activity)
    .map((l) => (l.key ? t(l.key, l.params) : String(l.params?.text ?? "")))
    .join(" · ");
  const tone = activity.kind === "failed" || activity.kind === "timeout" || activity.kind === "queueExpired" ? c.failed : settled ? c.textSecondary : c.running;
  const elapsed = timeline.durationMs === null ? null : peerDuration(timeline.durationMs);
  return (
    <div data-testid="chat-peer-card" data-activity={activity.kind} style={{ alignSelf: "flex-start", marginLeft: 36, width: 340, maxWidth: "100%", boxSizing: "border-box", padding: "10px 12px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontSize: 13, display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <span style={{ fontWeight: 600 }}>{t("chat.peer.title")}</span>
        <span style={{ color: c.textMuted, fontSize: 12 }}>→ {String(row.to_name ?? "")}</span>
        <span style={{ flex: 1 }} />
        {elapsed ? <span style={{ color: c.textMuted, fontSize: 12 }}>{t("chat.peer.elapsed", { time: t(elapsed.key, elapsed.params) })}</span> : null}
      </div>
      <div data-testid="chat-peer-activity" style={{ display: "flex", alignItems: "center", gap: 7, color: tone, fontSize: 12.5 }}>
        <span aria-hidden style={{ width: 7, height: 7, borderRadius: 4, background: tone, flex: "none" }} />
        <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{line}</span>
      </div>
      {timeline.stamps.length ? (
        <>
          <button type="button" data-testid="chat-peer-toggle" onClick={() => setOpen((v) => !v)} style={{ alignSelf: "flex-start", border: "none", background: "transparent", padding: 0, color: c.accent, font: "inherit", fontSize: 12, cursor: "pointer" }}>
            {t(open ? "chat.peer.close" : "chat.peer.events")}
          </button>
          {open ? (
            <ol data-testid="chat-peer-timeline" style={{ margin: 0, padding: 0, listStyle: "none", display: "flex", flexDirection: "column", gap: 3, fontSize: 12, color: c.textSecondary }}>
              {timeline.stamps.map((s) => (
                <li key={s.stamp} style={{ display: "flex", gap: 10 }}>
                  <span style={{ fontVariantNumeric: "tabular-nums", color: c.textMuted }}>{clockText(s.atMs)}</span>
                  <span>{t(`chat.peer.${s.stamp}`)}</span>
                </li>
              ))}
            </ol>
          ) : null}
        </>
      ) : null}
    </div>
  );
}
