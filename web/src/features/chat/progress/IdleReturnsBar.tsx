// The reminder above the composer when the agent fell idle while some of the
// user's messages never started: find them (each row's queue notice then
// offers to send it again), or dismiss.
import { useEffect, useMemo, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchNodeStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ChatRow } from "../model/chatRow";
import { IDLE_RETURN_MS, idleNode, idleReturns, returnPage } from "./idleReturns";

const STATUS_POLL_MS = 5_000;

async function sessionStatus(cfg: HubConfig, alias: string): Promise<string | null> {
  const body = await fetchNodeStatus(cfg, alias);
  const session = (body.sessions ?? []).find((s) => s && typeof s === "object" && s.alias === alias);
  return typeof session?.status === "string" ? session.status : null;
}

export function IdleReturnsBar({ cfg, alias, rows }: { cfg: HubConfig; alias: string; rows: readonly ChatRow[] }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const last = useRef<string | null>(null);
  const [idleSince, setIdleSince] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());

  usePoll(
    async () => {
      const status = await sessionStatus(cfg, alias).catch(() => null);
      if (status === null) return;
      if (idleNode(last.current, status)) {
        const at = Date.now();
        setIdleSince(at);
        setNow(at);
      }
      last.current = status;
    },
    STATUS_POLL_MS,
    [cfg.serverUrl, cfg.token, alias],
  );

  // One timer for the end of the reminder.
  useEffect(() => {
    if (idleSince === null) return;
    const timer = setTimeout(() => setIdleSince(null), Math.max(0, idleSince + IDLE_RETURN_MS - Date.now()));
    return () => clearTimeout(timer);
  }, [idleSince]);

  const candidates = useMemo(() => idleReturns(rows, { alias, userName: cfg.username ?? "", now }), [rows, alias, cfg.username, now]);
  const page = returnPage(candidates, idleSince, now);
  if (!page) return null;
  const locate = () =>
    document.querySelector(`[data-testid="chat-row"][data-task-id="${CSS.escape(page.taskId)}"]`)?.scrollIntoView({ block: "center" });
  const link = { border: "none", background: "transparent", color: c.accent, font: "inherit", fontSize: 12.5, padding: 0, cursor: "pointer" } as const;
  return (
    <div
      role="status"
      data-testid="chat-idle-returns"
      data-count={page.count}
      style={{ margin: "0 16px 8px", display: "flex", alignItems: "center", gap: 12, padding: "7px 12px", borderRadius: 10, border: `1px solid color-mix(in srgb, ${c.blocked} 40%, ${c.border})`, background: `color-mix(in srgb, ${c.blocked} 8%, ${c.card})`, color: c.text, fontSize: 12.5 }}
    >
      <span style={{ minWidth: 0, flex: 1 }}>{t(page.textKey, { n: page.count })}</span>
      <button type="button" data-testid="chat-idle-locate" onClick={locate} style={link}>
        {t(page.locateKey)}
      </button>
      <button type="button" data-testid="chat-idle-dismiss" aria-label={t("chat.queue.dismissIdle")} title={t("chat.queue.dismissIdle")} onClick={() => setIdleSince(null)} style={{ ...link, color: c.textMuted, fontSize: 15, lineHeight: 1 }}>
        ×
      </button>
    </div>
  );
}
