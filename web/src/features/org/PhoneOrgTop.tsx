// The top of the phone Org tab: a search over departments and agents, and,
// while nothing is searched, the agents that need attention.
import { useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { AgentMark, cardStyle } from "./orgStyle";
import { needsAttention, PHONE_SEARCH_CAP, phoneSearch } from "./phoneSearch";
import type { PlacedAgent } from "./placement";
import type { LiveOf } from "./showcase";
import type { DepartmentTree } from "./tree";

export interface PhoneOrgTopProps {
  tree: DepartmentTree;
  agents: readonly PlacedAgent[];
  statuses: ReadonlyMap<string, string>;
  live: LiveOf;
  // Shows a department (null: the unassigned agents).
  onSelect(departmentId: string | null): void;
}

export function PhoneOrgTop({ tree, agents, statuses, live, onSelect }: PhoneOrgTopProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [query, setQuery] = useState("");
  const hits = phoneSearch(tree, agents, query);
  const attention = needsAttention(agents, statuses);
  const pick = (id: string | null) => {
    setQuery("");
    onSelect(id);
  };
  const row = { display: "flex", alignItems: "center", gap: 8, width: "100%", padding: "8px 10px", border: "none", borderRadius: 8, background: "transparent", color: c.text, font: "inherit", fontSize: 13, textAlign: "left", cursor: "pointer" } as const;
  const heading = (text: string) => <div style={{ padding: "4px 10px 2px", fontSize: 11.5, fontWeight: 600, color: c.textSecondary }}>{text}</div>;

  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <input
        type="search"
        data-testid="org-phone-search"
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        placeholder={t("agentOrg.phone.search")}
        aria-label={t("agentOrg.phone.search")}
        style={{ padding: "9px 12px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 14 }}
      />
      {hits ? (
        <div data-testid="org-phone-hits" style={{ ...cardStyle(), padding: 6, display: "flex", flexDirection: "column" }}>
          {hits.departments.length === 0 && hits.agents.length === 0 ? <div style={{ padding: "10px", fontSize: 13, color: c.textMuted }}>{t("agentOrg.phone.none")}</div> : null}
          {hits.departments.length > 0 ? heading(t("agentOrg.phone.departments")) : null}
          {hits.departments.map((d) => (
            <button key={d.id} type="button" data-testid="org-phone-hit-department" onClick={() => pick(d.id)} style={row}>
              {d.label}
            </button>
          ))}
          {hits.agents.length > 0 ? heading(t("agentOrg.phone.agents")) : null}
          {hits.agents.map((a) => (
            <button key={a.nodeId} type="button" data-testid="org-phone-hit-agent" onClick={() => pick(a.departmentId)} style={row}>
              <AgentMark alias={a.alias} live={live(a)} size={24} />
              <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{a.alias}</span>
              <span style={{ fontSize: 11.5, color: c.textMuted }}>{a.departmentId ? (tree.byId.get(a.departmentId)?.name ?? "") : t("agentOrg.unassigned")}</span>
            </button>
          ))}
          {hits.capped ? (
            <div data-testid="org-phone-capped" style={{ padding: "6px 10px", fontSize: 12, color: c.textSecondary }}>
              {t("agentOrg.searchCap", { count: PHONE_SEARCH_CAP })}
            </div>
          ) : null}
        </div>
      ) : attention.length > 0 ? (
        <div data-testid="org-phone-attention" style={{ ...cardStyle(), padding: 6, display: "flex", flexDirection: "column" }}>
          {heading(t("agentOrg.needsAttention"))}
          {attention.map((a) => {
            const status = statuses.get(a.alias.toLowerCase());
            return (
              <button key={a.nodeId} type="button" data-testid="org-phone-attention-row" onClick={() => pick(a.departmentId)} style={row}>
                <AgentMark alias={a.alias} live={false} size={24} />
                <span style={{ flex: 1, minWidth: 0 }}>{a.alias}</span>
                <span style={{ fontSize: 11.5, fontWeight: 600, color: status === "blocked" ? c.blocked : c.failed }}>{status === "blocked" ? t("agentOrg.phone.blocked") : t("agentOrg.phone.error")}</span>
              </button>
            );
          })}
        </div>
      ) : null}
    </div>
  );
}
