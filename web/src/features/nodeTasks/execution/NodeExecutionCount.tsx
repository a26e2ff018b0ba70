// The live counts above the node task panel, and compactly in a
// conversation's header.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ExecutionCounts } from "./readExecution";
import { scopeToNode } from "./scope";
import "../texts";

export const CAPPED_ROWS = 100;

export interface NodeExecutionCountProps {
  counts: ExecutionCounts | null;
  nodeId?: string | null;
  compact?: boolean;
  // The list below holds only the newest rows.
  capped?: boolean;
}

export function executionFigures(counts: ExecutionCounts, t: (key: string) => string): string[] {
  const mark = counts.partial ? "≥" : "";
  return [
    `${t("nodeTasks.count.executing")} ${mark}${counts.executing}`,
    `${t("nodeTasks.count.queued")} ${mark}${counts.queued}`,
    `${t("nodeTasks.count.waiting")} ${mark}${counts.waiting}`,
  ];
}

export function executionCaption(counts: ExecutionCounts, capped: boolean, t: (key: string, p?: Record<string, unknown>) => string): string {
  return [
    counts.restricted ? t("nodeTasks.count.restricted") : "",
    counts.partial ? t("nodeTasks.count.partial") : "",
    t("nodeTasks.count.window"),
    capped ? t("nodeTasks.count.capped", { count: CAPPED_ROWS }) : "",
  ]
    .filter(Boolean)
    .join(" ");
}

export function NodeExecutionCount({ counts, nodeId, compact = false, capped = false }: NodeExecutionCountProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  if (!counts || counts.target === null) return null;
  const shown = scopeToNode(counts, nodeId);
  const figures = executionFigures(shown, t);
  if (compact) {
    return (
      <span
        data-testid="execution-count-compact"
        aria-label={figures.join(" · ")}
        style={{ display: "inline-flex", alignItems: "center", gap: 5, padding: "2px 8px", borderRadius: 999, fontSize: 12, fontWeight: 500, color: c.textSecondary, background: `color-mix(in srgb, ${c.running} 10%, transparent)` }}
      >
        <span aria-hidden style={{ width: 6, height: 6, borderRadius: 3, background: shown.executing > 0 ? c.running : c.textMuted }} />
        {figures[0]}
      </span>
    );
  }
  const tones = [c.running, c.accent, c.blocked];
  return (
    <div data-testid="execution-count" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", gap: 8 }}>
        {figures.map((figure, i) => (
          <span
            key={figure}
            data-testid="execution-figure"
            style={{ flex: 1, display: "flex", alignItems: "center", gap: 6, padding: "7px 10px", borderRadius: 9, border: `1px solid ${c.border}`, background: c.card, fontSize: 13, color: c.text, fontVariantNumeric: "tabular-nums" }}
          >
            <span aria-hidden style={{ width: 7, height: 7, borderRadius: 4, background: tones[i] }} />
            {figure}
          </span>
        ))}
      </div>
      <div data-testid="execution-caption" style={{ fontSize: 11, color: c.textMuted, lineHeight: 1.5 }}>
        {executionCaption(shown, capped, t)}
      </div>
    </div>
  );
}
