// The narrow node page's two bottom sheets: every section to choose from,
// and the page's further actions (copy the alias, copy the diagnostic line);
// the sheet itself serves the narrow agents list as well.
import { useEffect, type ReactNode } from "react";
import { enterModal } from "#/features/shell/modals";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { useEscapeLayer } from "#/ui/escapeLayers";
import { NODE_SECTION_GROUPS, type NodeSectionKey } from "./sections";
import "./texts";

export function Sheet({ label, closeLabel, onClose, testId, children }: { label: string; closeLabel: string; onClose(): void; testId: string; children: ReactNode }) {
  useEffect(() => enterModal(), []);
  useEscapeLayer(onClose);
  const c = theme.colors;
  return (
    <div
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      style={{ position: "fixed", inset: 0, zIndex: 1000, display: "flex", alignItems: "flex-end", justifyContent: "center", background: "rgba(0, 0, 0, 0.35)" }}
    >
      <div role="dialog" aria-modal="true" aria-label={label} data-testid={testId} style={{ width: "100%", maxWidth: 560, maxHeight: "75vh", overflowY: "auto", boxSizing: "border-box", padding: "10px 12px 16px", borderRadius: "16px 16px 0 0", background: c.card, color: c.text, border: `1px solid ${c.border}`, borderBottom: "none" }}>
        <div style={{ display: "flex", alignItems: "center", padding: "4px 6px 8px" }}>
          <span style={{ flex: 1, fontSize: 14, fontWeight: 650 }}>{label}</span>
          <button type="button" aria-label={closeLabel} data-testid={`${testId}-close`} onClick={onClose} style={{ width: 28, height: 28, borderRadius: 14, border: "none", background: `color-mix(in srgb, ${c.text} 7%, transparent)`, color: c.textSecondary, fontSize: 15, cursor: "pointer" }}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}

export const rowStyle = (active: boolean, danger: boolean) => {
  const c = theme.colors;
  const tone = danger ? c.failed : active ? c.accent : c.text;
  return {
    display: "block",
    width: "100%",
    textAlign: "left" as const,
    padding: "11px 12px",
    border: "none",
    borderRadius: 10,
    fontFamily: "inherit",
    fontSize: 14,
    fontWeight: active ? 650 : 500,
    color: tone,
    background: active ? `color-mix(in srgb, ${tone} 11%, transparent)` : "transparent",
    cursor: "pointer",
  };
};

export function SectionSheet({ visible, current, onPick, onClose }: { visible: readonly NodeSectionKey[]; current: NodeSectionKey; onPick(key: NodeSectionKey): void; onClose(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <Sheet label={t("nodePage.sheet.sections")} closeLabel={t("nodePage.sheet.closeSections")} onClose={onClose} testId="node-section-sheet">
      {NODE_SECTION_GROUPS.map((group, gi) => {
        const keys = group.filter((k) => visible.includes(k));
        if (keys.length === 0) return null;
        return (
          <div key={gi} style={{ paddingTop: 4, marginTop: 4, borderTop: gi === 0 ? "none" : `1px solid ${c.border}` }}>
            {keys.map((k) => (
              <button
                key={k}
                type="button"
                data-testid={`node-sheet-section-${k}`}
                aria-current={k === current ? "page" : undefined}
                aria-label={k === current ? t("nodePage.currentSection", { label: t(`nodePage.section.${k}`) }) : undefined}
                onClick={() => onPick(k)}
                style={rowStyle(k === current, k === "danger")}
              >
                {t(`nodePage.section.${k}`)}
              </button>
            ))}
          </div>
        );
      })}
    </Sheet>
  );
}

export function MoreSheet({ onCopyAlias, onCopyDiagnostic, onClose }: { onCopyAlias(): void; onCopyDiagnostic(): void; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Sheet label={t("nodePage.sheet.more")} closeLabel={t("nodePage.sheet.closeMore")} onClose={onClose} testId="node-more-sheet">
      <button type="button" data-testid="node-more-copy-alias" onClick={onCopyAlias} style={rowStyle(false, false)}>
        {t("nodePage.sheet.copyAlias")}
      </button>
      <button type="button" data-testid="node-more-copy-diagnostic" onClick={onCopyDiagnostic} style={rowStyle(false, false)}>
        {t("nodePage.copyDiagnostic")}
      </button>
    </Sheet>
  );
}
