// The steps a finished turn took, kept under its row: folded to its summary
// until opened. A task whose steps were recorded before a reload says they
// were not kept; the turn the dock shows live stays in the dock.
import { useState, useSyncExternalStore } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ChatRow } from "../model/chatRow";
import { shownText } from "./display";
import { dockedProcessTask, processHistoryVersion, resolveRowProcessTurn, subscribeProcessHistory } from "./history";
import { StepIcon, StepRow } from "./ProcessTurnView";
import { formatCompletedSummary } from "./summary";

export function RowProcess({ scope, alias, row }: { scope: string; alias: string; row: ChatRow }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  useSyncExternalStore(subscribeProcessHistory, processHistoryVersion);
  const taskId = typeof row.task_id === "string" ? row.task_id : "";
  if (!scope || !taskId || row._localId || dockedProcessTask(alias) === taskId) return null;
  const kept = resolveRowProcessTurn({ scope, alias, taskId, live: null });
  if (!kept || (kept !== "missing" && kept.status === "running")) return null;
  const box = { alignSelf: "flex-start", maxWidth: 640, padding: "6px 10px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.textSecondary, fontSize: 12 } as const;
  if (kept === "missing") {
    return (
      <div data-testid="chat-row-process" data-kept="missing" style={box}>
        {t("chat.process.missing")}
      </div>
    );
  }
  return (
    <div data-testid="chat-row-process" data-kept="turn" data-status={kept.status} style={{ ...box, display: "flex", flexDirection: "column", gap: 6 }}>
      <button
        type="button"
        data-testid="chat-row-process-summary"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
        style={{ display: "flex", alignItems: "center", gap: 8, border: "none", background: "transparent", padding: 0, font: "inherit", color: c.textSecondary, cursor: "pointer", textAlign: "left" }}
      >
        <StepIcon step={{ id: "", kind: "stage", label: kept.headline, status: kept.status === "failed" ? "error" : "done", startedAtMs: 0 }} />
        <span style={{ minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{shownText(formatCompletedSummary(kept))}</span>
        <span style={{ color: c.textMuted, flex: "none" }}>{t(open ? "chat.progress.collapse" : "chat.progress.expand")}</span>
      </button>
      {open ? (
        <div data-testid="chat-row-process-steps" style={{ display: "flex", flexDirection: "column", gap: 6, color: c.text }}>
          {kept.steps.map((step) => (
            <StepRow key={step.id} step={step} />
          ))}
        </div>
      ) : null}
    </div>
  );
}
