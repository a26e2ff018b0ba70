// The Studio's live task counts: a button with the running figure that
// opens a sheet with the totals and the agents at work.
import { useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { busyNodes } from "./busyNodes";
import { executionCaption, executionFigures } from "./NodeExecutionCount";
import type { ExecutionCounts } from "./readExecution";
import "../texts";

export interface StudioExecutionCountProps {
  counts: ExecutionCounts | null;
  // The selected team; null for all teams.
  teamName: string | null;
  onOpenNode?: (nodeId: string) => void;
}

export function StudioExecutionCount({ counts, teamName, onOpenNode }: StudioExecutionCountProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  if (!counts) return null;
  const figures = executionFigures(counts, t);
  // All teams is not claimed when only the visible part is counted.
  const team = teamName ?? (counts.restricted ? null : t("nodeTasks.studio.allTeams"));
  const scopeLine = [team, counts.restricted ? t("nodeTasks.count.restricted") : null].filter(Boolean).join(" · ");
  const busy = busyNodes(counts);
  const most = Math.max(1, ...busy.map((n) => n.executing));
  return (
    <>
      <button
        type="button"
        data-testid="studio-execution-count"
        aria-label={figures.join(" · ")}
        onClick={() => setOpen(true)}
        style={{ padding: "4px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontSize: 12.5, fontFamily: UI_FONT_FAMILY, cursor: "pointer" }}
      >
        {figures[0]}
      </button>
      {open ? (
        <Modal label={t("nodeTasks.studio.title")} onClose={() => setOpen(false)} testId="studio-execution-sheet">
          <div style={{ display: "flex", flexDirection: "column", gap: 12, fontFamily: UI_FONT_FAMILY }}>
            <div style={{ display: "flex", alignItems: "center" }}>
              <span style={{ flex: 1, fontSize: 15, fontWeight: 600 }}>{t("nodeTasks.studio.title")}</span>
              <button type="button" onClick={() => setOpen(false)} style={{ border: "none", background: "transparent", color: c.textSecondary, font: "inherit", fontSize: 12.5, cursor: "pointer" }}>
                {t("nodeTasks.studio.close")}
              </button>
            </div>
            {scopeLine ? <span style={{ fontSize: 12, color: c.textSecondary }}>{scopeLine}</span> : null}
            <div style={{ display: "flex", gap: 8 }}>
              {figures.map((figure) => (
                <span key={figure} style={{ flex: 1, padding: "7px 10px", borderRadius: 9, border: `1px solid ${c.border}`, fontSize: 13 }}>
                  {figure}
                </span>
              ))}
            </div>
            <span style={{ fontSize: 12.5, fontWeight: 600 }}>{t("nodeTasks.studio.busy")}</span>
            {busy.length === 0 ? <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodeTasks.studio.none")}</span> : null}
            {busy.map((node) => (
              <button
                key={`${node.alias}\u0000${node.nodeId ?? ""}`}
                type="button"
                disabled={!node.nodeId}
                onClick={() => {
                  if (!node.nodeId) return;
                  setOpen(false);
                  onOpenNode?.(node.nodeId);
                }}
                style={{ display: "flex", alignItems: "center", gap: 10, border: "none", background: "transparent", padding: "2px 0", color: c.text, font: "inherit", fontSize: 12.5, cursor: node.nodeId ? "pointer" : "default" }}
              >
                <span style={{ width: 96, textAlign: "left", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{node.alias}</span>
                <span style={{ flex: 1, height: 6, borderRadius: 3, background: `color-mix(in srgb, ${c.running} 12%, transparent)` }}>
                  <span style={{ display: "block", height: 6, borderRadius: 3, width: `${(node.executing / most) * 100}%`, background: c.running }} />
                </span>
                <span style={{ width: 28, textAlign: "right", fontVariantNumeric: "tabular-nums" }}>{node.executing}</span>
              </button>
            ))}
            <span style={{ fontSize: 11, color: c.textMuted }}>{executionCaption(counts, false, t)}</span>
          </div>
        </Modal>
      ) : null}
    </>
  );
}
