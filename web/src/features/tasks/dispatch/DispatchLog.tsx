// The phone task screen's dispatch log: what was sent to agents, polled
// while shown, 30 more rows each time the list is scrolled to its end.
import { useLayoutEffect, useRef, useState, type UIEvent } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchTasks } from "#/hub/tasks";
import { taskDispatchTranslations } from "#/i18n/tables/taskDispatch";
import { registerTranslations, t } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { DispatchDetail } from "./DispatchDetail";
import { DISPATCH_CHIPS, DISPATCH_PAGE, DISPATCH_POLL_MS, dispatchCounts, filterDispatch, nextDispatchLimit, readDispatchRows, type DispatchBucket, type DispatchChip, type DispatchEntry } from "./dispatchLog";

registerTranslations(taskDispatchTranslations);

const END_SLACK_PX = 80;
const pad = (n: number) => String(n).padStart(2, "0");
const when = (ms: number) => {
  const d = new Date(ms);
  return `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

export const bucketTone = (bucket: DispatchBucket, c: typeof theme.colors): string => (bucket === "failed" ? c.failed : bucket === "replied" ? c.running : bucket === "running" ? c.accent : c.textMuted);

function Row({ entry, onOpen }: { entry: DispatchEntry; onOpen(id: string): void }) {
  const c = theme.colors;
  const tone = bucketTone(entry.bucket, c);
  return (
    <li style={{ listStyle: "none", borderBottom: `1px solid ${c.border}` }}>
      <button
        type="button"
        data-testid="task-dispatch-row"
        data-bucket={entry.bucket}
        data-task-id={entry.id}
        onClick={() => onOpen(entry.id)}
        style={{ width: "100%", padding: "10px 12px", display: "flex", flexDirection: "column", gap: 4, border: "none", background: "transparent", color: "inherit", font: "inherit", textAlign: "left", cursor: "pointer" }}
      >
      <div style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12 }}>
        <span style={{ color: tone, fontWeight: 600 }}>{entry.bucket === "unknown" ? entry.status : t(`tdispatch.status.${entry.bucket}`)}</span>
        {entry.high ? <span style={{ padding: "0 5px", borderRadius: 4, background: `color-mix(in srgb, ${c.failed} 14%, transparent)`, color: c.failed, fontSize: 10.5, fontWeight: 700 }}>HIGH</span> : null}
        <span style={{ marginLeft: "auto", color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>{entry.atMs !== null ? when(entry.atMs) : ""}</span>
      </div>
      <div style={{ fontSize: 12, color: c.textSecondary, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {entry.from || "?"} → {entry.to || "?"}
      </div>
      <div style={{ fontSize: 13, color: entry.content ? c.text : c.textMuted, display: "-webkit-box", WebkitLineClamp: 2, WebkitBoxOrient: "vertical", overflow: "hidden", wordBreak: "break-word" }}>
        {entry.content || t("tdispatch.noContent")}
      </div>
      </button>
    </li>
  );
}

export function DispatchLog({ cfg, onOpenChat }: { cfg: HubConfig; onOpenChat?(alias: string): void }) {
  const [openId, setOpenId] = useState<string | null>(null);
  if (openId) return <DispatchDetail cfg={cfg} taskId={openId} onBack={() => setOpenId(null)} onOpenChat={onOpenChat} />;
  return <DispatchList cfg={cfg} onOpen={setOpenId} />;
}

function DispatchList({ cfg, onOpen }: { cfg: HubConfig; onOpen(id: string): void }) {
  const c = theme.colors;
  const [limit, setLimit] = useState(DISPATCH_PAGE);
  const [read, setRead] = useState<{ limit: number; received: number; entries: DispatchEntry[] } | null>(null);
  const [failed, setFailed] = useState(false);
  const [chip, setChip] = useState<DispatchChip>("all");
  // An answer for an older limit, arriving after the list grew, is dropped.
  const limitRef = useRef(limit);
  useLayoutEffect(() => {
    limitRef.current = limit;
  }, [limit]);

  const load = async () => {
    const asked = limitRef.current;
    try {
      const body = await fetchTasks(cfg, { limit: asked, skipStats: true });
      if (asked !== limitRef.current) return;
      const raw = Array.isArray(body.tasks) ? body.tasks : [];
      setRead({ limit: asked, received: raw.length, entries: readDispatchRows(raw) });
      setFailed(false);
    } catch (e) {
      setFailed(true);
      throw e;
    }
  };
  usePoll(load, DISPATCH_POLL_MS, [cfg.serverUrl, cfg.token, cfg.networkId, limit]);

  const onScroll = (e: UIEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if (!read || read.limit !== limit || el.scrollTop + el.clientHeight < el.scrollHeight - END_SLACK_PX) return;
    const next = nextDispatchLimit(limit, read.received);
    if (next !== limit) setLimit(next);
  };

  const entries = read?.entries ?? [];
  const counts = dispatchCounts(entries);
  const shown = filterDispatch(entries, chip);
  const chipStyle = (on: boolean) => ({ padding: "4px 10px", borderRadius: 999, border: `1px solid ${on ? c.accent : c.border}`, background: on ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent", color: on ? c.accent : c.textSecondary, font: "inherit", fontSize: 12, cursor: "pointer" });
  return (
    <div data-testid="task-dispatch" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
      <div role="tablist" style={{ display: "flex", gap: 6, flexWrap: "wrap", padding: "0 0 10px" }}>
        {DISPATCH_CHIPS.map((k) => (
          <button key={k} type="button" role="tab" aria-selected={chip === k} data-testid={`task-dispatch-chip-${k}`} onClick={() => setChip(k)} style={chipStyle(chip === k)}>
            {t("tdispatch.chip.count", { label: t(`tdispatch.chip.${k}`), n: counts[k] })}
          </button>
        ))}
      </div>
      {failed && !read ? (
        <div role="alert" style={{ padding: 24, textAlign: "center", color: c.failed, fontSize: 13 }}>
          {t("tdispatch.failed")}{" "}
          <button type="button" onClick={() => void load().catch(() => {})} style={{ border: "none", background: "transparent", color: c.accent, font: "inherit", cursor: "pointer" }}>
            {t("tdispatch.retry")}
          </button>
        </div>
      ) : !read ? (
        <div style={{ padding: 24, textAlign: "center", color: c.textMuted, fontSize: 13 }}>{t("tdispatch.loading")}</div>
      ) : !shown.length ? (
        <div data-testid="task-dispatch-empty" style={{ padding: 24, textAlign: "center", color: c.textMuted, fontSize: 13 }}>{t("tdispatch.none")}</div>
      ) : (
        <div data-testid="task-dispatch-list" onScroll={onScroll} style={{ flex: 1, minHeight: 0, overflowY: "auto", borderTop: `1px solid ${c.border}` }}>
          <ul style={{ margin: 0, padding: 0 }}>
            {shown.map((e) => (
              <Row key={e.id} entry={e} onOpen={onOpen} />
            ))}
          </ul>
          {read.limit !== limit ? <div style={{ padding: 12, textAlign: "center", color: c.textMuted, fontSize: 12 }}>{t("tdispatch.more")}</div> : null}
        </div>
      )}
    </div>
  );
}
