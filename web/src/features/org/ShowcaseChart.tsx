// The showcase chart: the headline counts, then one column per root
// department drawn as a small tree of cards, with the agents as avatars.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AgentMark, cardStyle } from "./orgStyle";
import type { AvatarAgent, Showcase, ShowcaseCell } from "./showcase";

function Avatars({ list, total, size }: { list: AvatarAgent[]; total: number; size: number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 4, flexWrap: "wrap" }}>
      {list.map((a) => (
        <span key={a.nodeId} title={a.alias} style={{ display: "inline-flex" }}>
          <AgentMark alias={a.alias} live={a.live} size={size} />
        </span>
      ))}
      {total > list.length ? <span style={{ marginLeft: 2, fontSize: 11.5, color: c.textSecondary }}>{t("agentOrg.showcase.more", { count: total - list.length })}</span> : null}
    </div>
  );
}

function ChildCard({ cell, colour }: { cell: ShowcaseCell; colour: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div style={{ position: "relative", paddingLeft: 18 }}>
      <svg width="18" height="100%" style={{ position: "absolute", left: 0, top: 0, height: "100%", overflow: "visible" }} aria-hidden>
        <path d="M 8 -10 V 20 H 18" fill="none" stroke={`color-mix(in srgb, ${colour} 55%, ${c.border})`} strokeWidth="1.5" />
      </svg>
      <div
        data-testid="org-showcase-child"
        data-department-id={cell.id}
        style={{
          ...cardStyle(),
          padding: "8px 10px",
          display: "flex",
          flexDirection: "column",
          gap: 6,
          background: `color-mix(in srgb, ${colour} 5%, ${c.card})`,
        }}
      >
        <div style={{ display: "flex", alignItems: "baseline", justifyContent: "space-between", gap: 8 }}>
          <span style={{ fontSize: 13, fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{cell.name}</span>
          <span style={{ fontSize: 11.5, color: c.textSecondary, whiteSpace: "nowrap" }}>{t("agentOrg.agentCount", { count: cell.agents })}</span>
        </div>
        {cell.agents > 0 ? <Avatars list={cell.avatars} total={cell.agents} size={24} /> : null}
      </div>
    </div>
  );
}

export function ShowcaseChart({ chart, unassigned }: { chart: Showcase; unassigned: AvatarAgent[] }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const h = chart.headline;
  const stats: Array<[string, number, string]> = [
    ["agents", h.agents, t("agentOrg.showcase.agents")],
    ["departments", h.departments, t("agentOrg.showcase.departments")],
    ["running", h.running, t("agentOrg.showcase.running")],
    ["owners", h.owners, t("agentOrg.showcase.owners")],
    ["unassigned", h.unassigned, t("agentOrg.showcase.unassigned")],
  ];
  return (
    <div data-testid="org-showcase" style={{ display: "flex", flexDirection: "column", gap: 18 }}>
      <div style={{ display: "flex", gap: 10, flexWrap: "wrap" }}>
        {stats.map(([key, value, label]) => (
          <div key={key} data-testid={`org-showcase-stat-${key}`} style={{ ...cardStyle(), padding: "10px 16px", flex: "1 1 120px", maxWidth: 220, display: "flex", flexDirection: "column", gap: 2 }}>
            <span style={{ fontSize: 22, fontWeight: 700, fontVariantNumeric: "tabular-nums", color: key === "running" ? c.running : c.text }}>{value}</span>
            <span style={{ fontSize: 12, color: c.textSecondary }}>{label}</span>
          </div>
        ))}
      </div>
      {chart.columns.length === 0 ? (
        <div style={{ padding: "36px 0", textAlign: "center", fontSize: 13, color: c.textSecondary }}>{t("agentOrg.showcase.empty")}</div>
      ) : (
        <div style={{ display: "flex", gap: 14, alignItems: "flex-start", overflowX: "auto", paddingBottom: 6 }}>
          {chart.columns.map((col) => (
            <div key={col.id} data-testid="org-showcase-column" data-department-id={col.id} style={{ flex: "1 1 230px", minWidth: 220, maxWidth: 320, display: "flex", flexDirection: "column", gap: 10 }}>
              <div style={{ ...cardStyle(), overflow: "hidden" }}>
                <div style={{ height: 5, background: col.colour }} />
                <div style={{ padding: "12px 14px", display: "flex", flexDirection: "column", gap: 8 }}>
                  <div style={{ fontSize: 14.5, fontWeight: 650, color: `color-mix(in srgb, ${col.colour} 78%, ${c.text})` }}>{col.name}</div>
                  <div data-testid="org-showcase-counts" style={{ fontSize: 12, color: c.textSecondary }}>
                    {t("agentOrg.showcase.columnCounts", { agents: col.agents, running: col.running })}
                  </div>
                  {col.agents > 0 ? <Avatars list={col.avatars} total={col.agents} size={26} /> : null}
                </div>
              </div>
              {col.children.map((child) => (
                <ChildCard key={child.id} cell={child} colour={col.colour} />
              ))}
            </div>
          ))}
          {unassigned.length > 0 ? (
            <div
              data-testid="org-showcase-unassigned"
              style={{
                flex: "0 1 200px",
                minWidth: 180,
                padding: "12px 14px",
                borderRadius: 12,
                border: `1px dashed ${c.border}`,
                display: "flex",
                flexDirection: "column",
                gap: 8,
              }}
            >
              <div style={{ fontSize: 13.5, fontWeight: 600, color: c.textSecondary }}>{t("agentOrg.unassigned")}</div>
              <div style={{ fontSize: 12, color: c.textSecondary }}>{t("agentOrg.agentCount", { count: unassigned.length })}</div>
              <Avatars list={unassigned.slice(0, 5)} total={unassigned.length} size={24} />
            </div>
          ) : null}
        </div>
      )}
    </div>
  );
}
