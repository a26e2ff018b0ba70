// The product line × role matrix: a grid of cells with agent counts, online
// counts and a few avatars; a product line's name drills into it.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { Matrix } from "./matrix";
import { AgentMark, cardStyle, OrgButton } from "./orgStyle";

export function MatrixView({ matrix, line, lineName, onDrill }: { matrix: Matrix; line: string | null; lineName: string; onDrill(id: string | null): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const s = matrix.summary;
  const columns = `minmax(150px, 1.2fr) repeat(${Math.max(1, matrix.roles.length)}, minmax(96px, 1fr))`;
  return (
    <div data-testid="org-matrix" style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <div style={{ flex: 1, display: "flex", flexDirection: "column", gap: 2 }}>
          <span style={{ fontSize: 14.5, fontWeight: 650 }}>{line ? lineName : t("agentOrg.matrix.title")}</span>
          <span data-testid="org-matrix-summary" style={{ fontSize: 12, color: c.textSecondary }}>
            {t("agentOrg.matrix.summary", { online: s.online, agents: s.agents, lines: s.lines })}
          </span>
        </div>
        {line ? (
          <OrgButton testId="org-matrix-all" onPress={() => onDrill(null)}>
            {t("agentOrg.matrix.all")}
          </OrgButton>
        ) : null}
      </div>
      {s.agents === 0 ? (
        <div style={{ padding: "36px 0", textAlign: "center", fontSize: 13, color: c.textSecondary }}>{t("agentOrg.matrix.empty")}</div>
      ) : (
        <div role="table" style={{ ...cardStyle(), overflow: "auto" }}>
          <div role="row" style={{ display: "grid", gridTemplateColumns: columns, borderBottom: `1px solid ${c.border}` }}>
            <span role="columnheader" />
            {matrix.roles.map((role) => (
              <span key={role} role="columnheader" style={{ padding: "10px 10px", fontSize: 12, fontWeight: 600, color: c.textSecondary, whiteSpace: "nowrap" }}>
                {t(`agentOrg.matrix.roles.${role}`)}
              </span>
            ))}
          </div>
          {matrix.rows.map((row, i) => (
            <div
              key={row.key}
              role="row"
              data-testid="org-matrix-row"
              data-row-kind={row.kind}
              style={{ display: "grid", gridTemplateColumns: columns, borderTop: i === 0 ? "none" : `1px solid ${c.border}`, alignItems: "stretch" }}
            >
              <span role="rowheader" style={{ padding: "10px 12px", display: "flex", alignItems: "center" }}>
                {row.kind === "line" && line === null && row.departmentId ? (
                  <button
                    type="button"
                    data-testid="org-matrix-drill"
                    onClick={() => onDrill(row.departmentId)}
                    style={{ padding: 0, border: "none", background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, fontWeight: 600, cursor: "pointer", textAlign: "left" }}
                  >
                    {row.name}
                  </button>
                ) : (
                  <span style={{ fontSize: 13, fontWeight: 600, color: row.kind === "line" || row.kind === "child" ? c.text : c.textSecondary }}>{row.name}</span>
                )}
              </span>
              {matrix.roles.map((role) => {
                const cell = row.cells[role];
                return (
                  <span key={role} role="cell" data-testid={`org-matrix-cell-${role}`} style={{ padding: "8px 10px", display: "flex", flexDirection: "column", gap: 5, background: cell ? `color-mix(in srgb, ${c.accent} ${Math.min(16, 4 + cell.agents * 3)}%, transparent)` : "transparent" }}>
                    {cell ? (
                      <>
                        <span style={{ display: "flex", alignItems: "center", gap: 5, fontSize: 12.5, fontVariantNumeric: "tabular-nums" }}>
                          <b>{cell.agents}</b>
                          <span aria-hidden style={{ width: 6, height: 6, marginLeft: 4, borderRadius: "50%", background: c.running }} />
                          <span style={{ color: c.running }}>{cell.online}</span>
                        </span>
                        <span style={{ display: "flex", gap: 3 }}>
                          {cell.avatars.map((a) => (
                            <span key={a.nodeId} title={a.alias} style={{ display: "inline-flex" }}>
                              <AgentMark alias={a.alias} live={a.live} size={22} />
                            </span>
                          ))}
                        </span>
                      </>
                    ) : (
                      <span style={{ color: c.textMuted, fontSize: 12 }}>—</span>
                    )}
                  </span>
                );
              })}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
