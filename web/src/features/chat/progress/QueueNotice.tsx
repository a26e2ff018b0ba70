// The queue receipt of an own message: how long it waited, until when, and
// cancel or queue again. Each action runs once: its button is disabled while
// the call is out, so a double click never moves one delivery twice.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import type { HubConfig } from "#/hub/config";
import { cancelQueuedDelivery, replaceQueuedDelivery, type QueueOutcome } from "#/hub/tasks";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ChatRow } from "../model/chatRow";
import { queueDisplay, queueRefreshDelayMs } from "./queueDisplay";
import { readQueueReceipt } from "./queueReceipt";
import { TransferPicker } from "./TransferPicker";

export interface QueueNoticeProps {
  cfg: HubConfig;
  row: ChatRow;
  // After an action, the conversation reads its rows again; the outcome is
  // kept by the caller, since the row may no longer carry a receipt then.
  onChanged(): void;
  result: QueueOutcome | null;
  onResult(outcome: QueueOutcome): void;
}

const clockText = (ms: number) => {
  const d = new Date(ms);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
};

// One timer per notice, only while the page is visible.
function useNoticeClock(row: ChatRow): number {
  const [now, setNow] = useState(() => Date.now());
  const queueText = JSON.stringify(row.queue ?? null);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | null = null;
    const arm = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      const receipt = readQueueReceipt(row);
      if (document.visibilityState !== "visible" || !receipt) return;
      timer = setTimeout(() => setNow(Date.now()), Math.max(0, queueRefreshDelayMs(receipt, Date.now())));
    };
    arm();
    document.addEventListener("visibilitychange", arm);
    return () => {
      if (timer !== null) clearTimeout(timer);
      document.removeEventListener("visibilitychange", arm);
    };
    // The receipt's text decides the timer; the row object changes with every read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [queueText, now]);
  return now;
}

export function QueueNotice({ cfg, row, onChanged, result, onResult }: QueueNoticeProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const receipt = readQueueReceipt(row);
  const now = useNoticeClock(row);
  const [asking, setAsking] = useState(false);
  const [moving, setMoving] = useState(false);
  const [busy, setBusy] = useState(false);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);
  if (!receipt) return null;
  const d = queueDisplay(receipt, now);
  const taskId = row.task_id ?? "";

  async function act(call: () => Promise<QueueOutcome>) {
    if (busy) return;
    setBusy(true);
    const outcome = await call().catch(() => "unverified" as QueueOutcome);
    if (!alive.current) return;
    setBusy(false);
    setAsking(false);
    setMoving(false);
    onResult(outcome);
    onChanged();
  }

  const button = (primary: boolean): CSSProperties => ({
    padding: "3px 10px",
    borderRadius: 7,
    border: `1px solid ${primary ? c.accent : c.border}`,
    background: primary ? c.accent : "transparent",
    color: primary ? (theme.themeMode() === "dark" ? c.bg : "#ffffff") : c.text,
    font: "inherit",
    fontSize: 12,
    cursor: busy ? "default" : "pointer",
    opacity: busy ? 0.6 : 1,
  });
  const waitedText = d.elapsed.key === "chat.queue.justNow" ? t("chat.queue.justNow") : t("chat.queue.elapsed", { n: d.elapsed.minutes });
  return (
    <div
      data-testid="chat-queue-notice"
      data-headline={d.headlineKey}
      style={{ alignSelf: "flex-end", maxWidth: "85%", boxSizing: "border-box", padding: "8px 12px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontSize: 12.5, display: "flex", flexDirection: "column", gap: 6 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
        <span aria-hidden style={{ width: 8, height: 8, borderRadius: 4, background: d.removed ? c.failed : d.verify ? c.blocked : c.running, flex: "none" }} />
        <span style={{ fontWeight: 600 }}>{t(d.headlineKey)}</span>
        <span style={{ color: c.textSecondary }}>
          {waitedText} · {t(d.clock.key, { time: clockText(d.clock.atMs) })}
        </span>
      </div>
      {d.waitingAhead ? <div style={{ color: c.textSecondary }}>{t("chat.queue.position", { n: d.waitingAhead })}</div> : null}
      {d.verify ? <div style={{ color: c.textSecondary }}>{t("chat.queue.verifyHelp")}</div> : null}
      {result ? <QueueResult result={result} /> : null}
      {result === null && moving && d.transferId ? (
        <TransferPicker cfg={cfg} row={row} busy={busy} button={button} onBack={() => setMoving(false)} onMove={(nodeId) => void act(() => replaceQueuedDelivery(cfg, taskId, d.transferId as string, nodeId))} />
      ) : null}
      {result === null && !moving && (d.cancelId || d.retryId || d.transferId) ? (
        <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
          {asking ? (
            <>
              <span>{t("chat.queue.ask")}</span>
              <button type="button" data-testid="chat-queue-yes" disabled={busy} style={button(true)} onClick={() => void act(() => cancelQueuedDelivery(cfg, taskId, d.cancelId as string))}>
                {busy ? t("chat.queue.working") : t("chat.queue.yes")}
              </button>
              <button type="button" disabled={busy} style={button(false)} onClick={() => setAsking(false)}>
                {t("chat.queue.back")}
              </button>
            </>
          ) : (
            <>
              {d.cancelId ? (
                <button type="button" data-testid="chat-queue-cancel" disabled={busy} style={button(false)} onClick={() => setAsking(true)}>
                  {t("chat.queue.cancel")}
                </button>
              ) : null}
              {d.transferId ? (
                <button type="button" data-testid="chat-queue-transfer" disabled={busy} style={button(!d.retryId)} onClick={() => setMoving(true)}>
                  {t("chat.queue.transfer")}
                </button>
              ) : null}
              {d.retryId ? (
                <button type="button" data-testid="chat-queue-retry" disabled={busy} style={button(true)} onClick={() => void act(() => replaceQueuedDelivery(cfg, taskId, d.retryId as string))}>
                  {busy ? t("chat.queue.working") : t("chat.queue.retry")}
                </button>
              ) : null}
            </>
          )}
        </div>
      ) : null}
    </div>
  );
}

export function QueueResult({ result }: { result: QueueOutcome }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div data-testid="chat-queue-result" data-result={result} role="status" style={{ color: result === "cancelled" || result === "requeued" || result === "transferred" ? c.running : c.failed }}>
      {t("chat.queue." + result)}
    </div>
  );
}
