// "技能": the network's shared skills by tab and search, with approve and
// reject for reviewers on pending submissions.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubSkills, reviewHubSkill } from "#/hub/skills";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminCard, AdminInput, AdminMuted, AdminNotice, AdminPage } from "#/ui/adminPanel";
import { emptySkillsText, pendingCountOf, skillRows, visibleSkills, type SkillRow, type SkillTab } from "./skillRules";
import "./texts";

type List = { kind: "loading" } | { kind: "failed"; error: string } | { kind: "ready"; rows: SkillRow[]; reviewer: boolean; pending: number };

export function SkillsScreen({ cfg, initialTab = "all" }: { cfg: HubConfig; initialTab?: SkillTab }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [list, setList] = useState<List>({ kind: "loading" });
  const [tab, setTab] = useState<SkillTab>(initialTab);
  const [query, setQuery] = useState("");
  const [reload, setReload] = useState(0);
  const [line, setLine] = useState<{ tone: "ok" | "error"; text: string } | null>(null);

  useEffect(() => {
    let live = true;
    void fetchHubSkills(cfg, { includePending: true, limit: 200 }).then((r) => {
      if (!live) return;
      if (!r.ok) return setList({ kind: "failed", error: r.error });
      const rows = skillRows(r.skills);
      setList({ kind: "ready", rows, reviewer: r.reviewer, pending: pendingCountOf(rows, r.pending_count) });
    });
    return () => {
      live = false;
    };
  }, [cfg, reload]);

  const review = async (row: SkillRow, decision: "approve" | "reject") => {
    const r = await reviewHubSkill(cfg, row.id, { decision });
    setLine(r.ok ? { tone: "ok", text: t(decision === "approve" ? "hubSkills.approved" : "hubSkills.rejected", { name: row.name }) } : { tone: "error", text: r.error });
    setReload((n) => n + 1);
  };

  const rows = list.kind === "ready" ? list.rows : [];
  const shown = visibleSkills(rows, tab, query);
  const tabs: SkillTab[] = list.kind === "ready" && list.reviewer ? ["all", "published", "pending"] : ["all", "published"];
  return (
    <AdminPage testId="skills-screen" title={t("hubSkills.title")} subtitle={t("hubSkills.subtitle")}>
      <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
        {tabs.map((k) => (
          <AdminButton key={k} tone={tab === k ? "primary" : "plain"} testId={`skills-tab-${k}`} onPress={() => setTab(k)}>
            {k === "pending" ? t("hubSkills.tab.pending", { n: list.kind === "ready" ? list.pending : 0 }) : t(`hubSkills.tab.${k}`)}
          </AdminButton>
        ))}
        <span style={{ flex: 1 }} />
        <div style={{ width: 260 }}>
          <AdminInput placeholder={t("hubSkills.search")} value={query} onChange={(e) => setQuery(e.target.value)} />
        </div>
      </div>
      {line ? <AdminNotice tone={line.tone}>{line.text}</AdminNotice> : null}
      {list.kind === "loading" ? <AdminMuted>{t("hubSkills.loading")}</AdminMuted> : null}
      {list.kind === "failed" ? <AdminNotice tone="error">{list.error}</AdminNotice> : null}
      {list.kind === "ready" && shown.length === 0 ? (
        <AdminCard>
          <AdminMuted testId="skills-empty">{emptySkillsText(tab, query, rows)}</AdminMuted>
        </AdminCard>
      ) : null}
      {shown.length > 0 ? (
        <AdminCard>
          {shown.map((row, i) => (
            <div key={row.id} data-testid="skill-row" data-slug={row.slug} style={{ display: "flex", alignItems: "center", gap: 10, paddingTop: i ? 10 : 0, borderTop: i ? `1px solid ${c.border}` : "none" }}>
              <div style={{ flex: 1, minWidth: 0 }}>
                <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
                  <span style={{ fontSize: 13.5, fontWeight: 600 }}>{row.name}</span>
                  <span style={{ fontFamily: "ui-monospace, monospace", fontSize: 12, color: c.textSecondary }}>{row.slug}</span>
                  {row.version ? <AdminBadge>{t("hubSkills.version", { version: row.version })}</AdminBadge> : null}
                  <AdminBadge tone={row.status === "published" ? "ok" : row.status === "pending" ? "warn" : row.status === "rejected" ? "error" : "plain"}>{t(`hubSkills.status.${row.status}`)}</AdminBadge>
                  {row.synced ? <AdminBadge tone="accent">{t("hubSkills.synced")}</AdminBadge> : null}
                </div>
                {row.description ? <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 3 }}>{row.description}</div> : null}
                {row.source ? <div style={{ fontSize: 12, color: c.textMuted, marginTop: 2 }}>{t("hubSkills.from", { source: row.source })}</div> : null}
              </div>
              {row.status === "pending" && list.kind === "ready" && list.reviewer ? (
                <>
                  <AdminButton tone="primary" onPress={() => void review(row, "approve")}>
                    {t("hubSkills.approve")}
                  </AdminButton>
                  <AdminButton onPress={() => void review(row, "reject")}>{t("hubSkills.reject")}</AdminButton>
                </>
              ) : null}
            </div>
          ))}
        </AdminCard>
      ) : null}
    </AdminPage>
  );
}
