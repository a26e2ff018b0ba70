// The way into an agent's node task panel from its conversation: the
// compact running count in the header and a button that slides the panel
// in from the side.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useEscapeLayer } from "#/ui/escapeLayers";
import { NodeExecutionCount } from "./execution/NodeExecutionCount";
import { useExecutionCounts } from "./execution/useExecutionCounts";
import { NodeTaskPanel } from "./NodeTaskPanel";
import "./texts";

// Counts expire after 45 s; the header asks again well before that.
const HEADER_COUNTS_MS = 30_000;

function Drawer({ cfg, alias, onClose }: { cfg: HubConfig; alias: string; onClose(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  useEscapeLayer(onClose);
  return (
    <aside
      data-testid="node-task-drawer"
      aria-label={t("nodeTasks.title", { alias })}
      style={{ position: "absolute", top: 0, right: 0, bottom: 0, zIndex: 20, width: 380, maxWidth: "100%", display: "flex", flexDirection: "column", background: c.bg, borderLeft: `1px solid ${c.border}`, boxShadow: "-12px 0 32px rgba(0,0,0,0.10)", fontFamily: UI_FONT_FAMILY, fontSize: 13, fontWeight: 400 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 14px", borderBottom: `1px solid ${c.border}` }}>
        <span style={{ flex: 1, minWidth: 0, fontSize: 14, fontWeight: 600, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{t("nodeTasks.title", { alias })}</span>
        <button type="button" data-testid="node-task-drawer-close" aria-label={t("nodeTasks.close")} onClick={onClose} style={{ width: 28, height: 28, display: "grid", placeItems: "center", border: "none", borderRadius: 7, background: "transparent", color: c.textSecondary, cursor: "pointer" }}>
          <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden>
            <path d="M6 6l12 12M18 6L6 18" />
          </svg>
        </button>
      </div>
      <div style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "14px 14px 20px" }}>
        <NodeTaskPanel cfg={cfg} alias={alias} />
      </div>
    </aside>
  );
}

export function ChatTasksEntry({ cfg, alias }: { cfg: HubConfig; alias: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const { counts, keeper } = useExecutionCounts(cfg, alias, !open);
  usePoll(() => keeper.wake(), HEADER_COUNTS_MS, [keeper], open ? false : undefined);
  return (
    <>
      <span style={{ display: "inline-flex", alignItems: "center", gap: 8, marginLeft: "auto", fontWeight: 400 }}>
        {open ? null : <NodeExecutionCount counts={counts} compact />}
        <button
          type="button"
          data-testid="chat-node-tasks"
          title={t("nodeTasks.openHint")}
          aria-pressed={open}
          onClick={() => setOpen(!open)}
          style={{ display: "inline-flex", alignItems: "center", gap: 5, padding: "4px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: open ? `color-mix(in srgb, ${c.accent} 12%, ${c.card})` : c.card, color: open ? c.accent : c.textSecondary, fontSize: 12.5, fontWeight: 500, fontFamily: UI_FONT_FAMILY, cursor: "pointer" }}
        >
          <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
            <path d="M9 6h11M9 12h11M9 18h11M4 6l1 1 2-2M4 12l1 1 2-2M4 18l1 1 2-2" />
          </svg>
          {t("nodeTasks.open")}
        </button>
      </span>
      {open ? <Drawer cfg={cfg} alias={alias} onClose={() => setOpen(false)} /> : null}
    </>
  );
}
