// "Real collaboration of the last 15 minutes": the newest task hand-overs
// between agents, with what each reply delivered. Hub texts are shown as
// text only.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { FlowEvent } from "#/hub/org/liveFlow";
import { cardStyle } from "./orgStyle";

export const FLOW_ROWS = 8;

export function FlowList({ events, onOpen }: { events: readonly FlowEvent[]; onOpen?(event: FlowEvent): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div data-testid="org-flow" style={{ ...cardStyle(), padding: "12px 14px", display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
        <span style={{ fontSize: 13.5, fontWeight: 650 }}>{t("agentOrg.matrix.recent")}</span>
        <span style={{ fontSize: 11.5, color: c.textMuted }}>{t("agentOrg.matrix.flow")}</span>
      </div>
      {events.length === 0 ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("agentOrg.matrix.flowEmpty")}</div> : null}
      {events.slice(0, FLOW_ROWS).map((e) => (
        <button
          type="button"
          key={e.task_id}
          data-testid="org-flow-row"
          onClick={() => onOpen?.(e)}
          style={{ font: "inherit", display: "flex", alignItems: "center", gap: 8, fontSize: 12.5, minWidth: 0, padding: 0, border: "none", background: "transparent", color: "inherit", textAlign: "left", cursor: onOpen ? "pointer" : "default" }}
        >
          <span style={{ fontWeight: 600, whiteSpace: "nowrap" }}>
            {e.from_name} → {e.to_name}
          </span>
          <span style={{ flex: 1, minWidth: 0, color: c.textSecondary, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{e.reply_preview || e.message_preview}</span>
          {e.deliverables.map((d) => (
            <span key={`${d.kind}:${d.label}`} data-testid="org-flow-deliverable" style={{ padding: "1px 7px", borderRadius: 6, fontSize: 11.5, background: `color-mix(in srgb, ${c.accent} 12%, ${c.card})`, color: c.text, whiteSpace: "nowrap" }}>
              {d.label}
            </span>
          ))}
        </button>
      ))}
    </div>
  );
}
