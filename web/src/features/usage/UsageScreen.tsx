// "Token 用量": the network's nodes ranked by the model tokens they used in
// a period, with one node's models and charts beside the list.
import { useEffect, useMemo, useState, type CSSProperties } from "react";
import { fetchAuthMe, pickDefaultNetworkId } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchTeams, type AgentTeam } from "#/hub/teams";
import { fetchOrg } from "#/hub/org/departments";
import { recallOrgSnapshot, type OrgSnapshot } from "#/hub/org/snapshot";
import { departmentPlacement } from "./departmentPlacement";
import { fetchTokenUsage, USAGE_PERIODS, UsageReadError, type UsageFailure } from "#/hub/usage/tokenUsage";
import "#/i18n/tables/hubUsage";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { GroupPicker } from "./GroupPicker";
import { groupUsage, selectionChanged, teamPlacement } from "./grouping";
import { NodeUsagePanel } from "./NodeUsagePanel";
import { formatCompactTokens } from "./numbers";
import { buildRanking, visibleRows, type DirectoryNode, type RowFilter, type UsageRow } from "./ranking";
import type { UsageReply } from "./usageReply";

type Load = { kind: "loading" } | { kind: "noNetwork" } | { kind: "failed"; reason: UsageFailure } | { kind: "ready"; networkId: string; reply: UsageReply };
type Directory = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; nodes: DirectoryNode[] };

async function networkOf(cfg: HubConfig): Promise<string | undefined> {
  if (cfg.networkId) return cfg.networkId;
  return pickDefaultNetworkId(await fetchAuthMe(cfg));
}

// `phone`: the narrow layout, where a picked node's panel replaces the ranking.
export function UsageScreen({ cfg, phone = false }: { cfg: HubConfig; phone?: boolean }) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const [period, setPeriod] = useState<number>(24);
  const [attempt, setAttempt] = useState(0);
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [directory, setDirectory] = useState<Directory>({ kind: "loading" });
  const [filter, setFilter] = useState<RowFilter>("all");
  const [query, setQuery] = useState("");
  const [reversed, setReversed] = useState(false);
  const [selected, setSelected] = useState<string | null>(null);
  // Undefined while read, null when the Hub has no teams.
  const [teams, setTeams] = useState<AgentTeam[] | null | undefined>(undefined);
  // The department tree, with the remembered organisation when there is one;
  // undefined while read, null when the Hub has no departments.
  const [org, setOrg] = useState<{ departments: OrgSnapshot["departments"]; snapshot: OrgSnapshot | null; at: number } | null | undefined>(undefined);
  const [view, setView] = useState<"nodes" | "departments" | "teams">("nodes");
  const [picked, setPicked] = useState<{ key: string; label: string } | null>(null);

  useEffect(() => {
    const controller = new AbortController();
    const live = () => !controller.signal.aborted;
    void (async () => {
      let networkId: string | undefined;
      try {
        networkId = await networkOf(cfg);
      } catch {
        if (live()) setLoad({ kind: "failed", reason: "failed" });
        return;
      }
      if (!live()) return;
      if (!networkId) return setLoad({ kind: "noNetwork" });
      void recallOrgSnapshot(cfg, networkId)
        .then(async (snapshot) => {
          if (snapshot && snapshot.departmentsApi) return { departments: snapshot.departments, snapshot, at: Date.now() };
          const tree = await fetchOrg(cfg, networkId, controller.signal);
          return tree ? { departments: tree.departments, snapshot: null, at: Date.now() } : null;
        })
        .then(
          (value) => live() && setOrg(value && value.departments.length > 0 ? value : null),
          () => live() && setOrg(null),
        );
      fetchTeams(cfg, networkId).then(
        (list) => live() && setTeams(list),
        () => live() && setTeams(null),
      );
      fetchHubNodes(cfg, { light: true }).then(
        (body) => live() && setDirectory({ kind: "ready", nodes: Array.isArray(body.nodes) ? (body.nodes as DirectoryNode[]) : [] }),
        () => live() && setDirectory({ kind: "failed" }),
      );
      try {
        const reply = await fetchTokenUsage(cfg, { networkId, sinceHours: period }, controller.signal);
        if (live()) setLoad({ kind: "ready", networkId, reply });
      } catch (error) {
        if (live()) setLoad({ kind: "failed", reason: error instanceof UsageReadError ? error.reason : "failed" });
      }
    })();
    return () => controller.abort();
  }, [cfg, period, attempt]);

  const ranking = useMemo(() => {
    if (load.kind !== "ready") return null;
    const visible = !load.reply.scoped || load.reply.visibleNodeCount !== 0;
    return buildRanking(load.reply.rows, directory.kind === "ready" ? directory.nodes : null, visible);
  }, [load, directory]);
  const groups = useMemo(() => {
    if (!ranking) return [];
    if (view === "departments" && org) {
      const tree = org.departments.map((d) => ({ id: d.id, name: d.name, parentId: d.parentId, sort: d.sort }));
      const nodes = directory.kind === "ready" ? directory.nodes : [];
      const placement = departmentPlacement(org.snapshot, new Set(tree.map((d) => d.id)), nodes, org.at);
      return groupUsage(ranking.rows, tree, placement, { direct: t("hubUsage.group.direct"), none: t("hubUsage.group.noDepartment"), unknown: t("hubUsage.group.unknown") });
    }
    if (!teams) return [];
    const tree = teams.map((team) => ({ id: team.id, name: team.name, parentId: team.parentId, sort: team.sort }));
    return groupUsage(ranking.rows, tree, teamPlacement(teams), { direct: t("hubUsage.group.direct"), none: t("hubUsage.group.noTeam"), unknown: t("hubUsage.group.unknown") });
  }, [ranking, teams, org, view, directory, t]);
  const views = (["nodes", "departments", "teams"] as const).filter((v) => v === "nodes" || (v === "teams" ? !!teams : !!org));
  const grouped = (view === "teams" && !!teams) || (view === "departments" && !!org);
  const changed = grouped && picked !== null && selectionChanged(picked, groups);
  const group = grouped && picked && !changed ? groups.find((g) => g.key === picked.key) : undefined;
  const inScope = group ? ranking?.rows.filter((r) => group.nodeIds.includes(r.id)) : ranking?.rows;
  const rows = inScope ? visibleRows(inScope, filter, query, reversed) : [];
  const shownTotal = group ? group.counts : ranking?.total;
  const maxTotal = Math.max(1, ...(ranking?.rows.map((r) => r.counts?.total ?? 0) ?? [0]));
  const selectedRow = ranking?.rows.find((r) => r.id === selected) ?? null;
  const compact = (v: number) => formatCompactTokens(v, language);
  // A new read starts from its loading state.
  const reread = (next: () => void) => {
    setLoad({ kind: "loading" });
    setDirectory({ kind: "loading" });
    next();
  };

  const chip = (active: boolean): CSSProperties => ({
    padding: "5px 12px",
    borderRadius: 999,
    border: `1px solid ${active ? c.accent : c.border}`,
    background: active ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent",
    color: active ? c.accent : c.textSecondary,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 12.5,
    fontWeight: active ? 600 : 500,
    cursor: "pointer",
  });
  const card: CSSProperties = { padding: 18, borderRadius: 14, border: `1px solid ${c.border}`, background: c.card };

  const scoped = load.kind === "ready" && load.reply.scoped;
  const scopeCount = load.kind === "ready" ? (load.reply.visibleNodeCount ?? load.reply.rows.length) : 0;

  return (
    <div data-testid="usage-screen" style={{ flex: 1, minHeight: 0, overflowY: "auto", fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <div style={{ maxWidth: 1040, margin: "0 auto", padding: phone ? "14px 12px 24px" : "22px 24px 32px", boxSizing: "border-box" }}>
        <div style={{ display: "flex", alignItems: "flex-end", gap: 16, flexWrap: "wrap" }}>
          <div style={{ flex: 1, minWidth: 200 }}>
            <h1 style={{ margin: 0, fontSize: 20, fontWeight: 650 }}>{t("hubUsage.title")}</h1>
            <div style={{ marginTop: 4, fontSize: 13, color: c.textSecondary }}>{t("hubUsage.subtitle")}</div>
          </div>
          <div role="radiogroup" aria-label={t("hubUsage.periodLabel")} style={{ display: "flex", gap: 6 }}>
            {USAGE_PERIODS.map((hours) => (
              <button key={hours} type="button" role="radio" aria-checked={period === hours} data-testid={`usage-period-${hours}`} style={chip(period === hours)} onClick={() => period !== hours && reread(() => setPeriod(hours))}>
                {t(`hubUsage.period.${hours}`)}
              </button>
            ))}
          </div>
        </div>

        {load.kind === "loading" ? <div style={{ ...card, marginTop: 18, color: c.textMuted, fontSize: 13 }}>{t("hubUsage.loading")}</div> : null}
        {load.kind === "noNetwork" ? <div style={{ ...card, marginTop: 18, color: c.textSecondary, fontSize: 13 }}>{t("hubUsage.noNetwork")}</div> : null}
        {load.kind === "failed" ? (
          <div data-testid="usage-error" style={{ ...card, marginTop: 18, display: "flex", alignItems: "center", gap: 12 }}>
            <span style={{ flex: 1, fontSize: 13.5, color: c.failed }}>{t(`hubUsage.err.${load.reason}`)}</span>
            <button type="button" data-testid="usage-retry" style={chip(false)} onClick={() => reread(() => setAttempt((n) => n + 1))}>
              {t("hubUsage.retry")}
            </button>
          </div>
        ) : null}

        {load.kind === "ready" && ranking ? (
          <>
            <div data-testid="usage-total" style={{ ...card, marginTop: 18, display: "flex", gap: 28, alignItems: "flex-end", flexWrap: "wrap" }}>
              <div style={{ minWidth: 180 }}>
                <div style={{ fontSize: 12.5, color: c.textSecondary }}>{t(group ? "hubUsage.total.group" : scoped ? "hubUsage.total.scoped" : "hubUsage.total.network")}</div>
                <div data-testid="usage-total-value" style={{ marginTop: 4, fontSize: 30, fontWeight: 700, letterSpacing: -0.5, fontVariantNumeric: "tabular-nums" }}>
                  {compact(shownTotal!.total)}
                </div>
                <div style={{ marginTop: 4, fontSize: 11.5, color: c.textMuted }}>{t("hubUsage.totalNote")}</div>
                {scoped ? (
                  <div data-testid="usage-scope-line" style={{ marginTop: 2, fontSize: 11.5, color: c.textMuted }}>
                    {scopeCount === 1 ? t("hubUsage.scopeLineOne") : t("hubUsage.scopeLine", { count: scopeCount })}
                  </div>
                ) : null}
              </div>
              {(
                [
                  ["hubUsage.input", shownTotal!.input],
                  ["hubUsage.output", shownTotal!.output],
                  ["hubUsage.cache", shownTotal!.cache],
                ] as const
              ).map(([key, value]) => (
                <div key={key}>
                  <div style={{ fontSize: 12, color: c.textMuted }}>{t(key)}</div>
                  <div style={{ marginTop: 2, fontSize: 16, fontWeight: 600, fontVariantNumeric: "tabular-nums" }}>{compact(value)}</div>
                </div>
              ))}
              <div style={{ marginLeft: "auto", fontSize: 12, color: c.textSecondary }} data-testid="usage-reported-count">
                {group ? t("hubUsage.reportedCount", { reported: group.reported, total: group.nodeIds.length }) : t("hubUsage.reportedCount", { reported: ranking.reported, total: ranking.rows.length })}
              </div>
            </div>

            {directory.kind === "loading" ? <div style={{ marginTop: 10, fontSize: 12, color: c.textMuted }}>{t("hubUsage.checkingDirectory")}</div> : null}
            {directory.kind === "failed" ? <div style={{ marginTop: 10, fontSize: 12, color: c.blocked }}>{t("hubUsage.directoryFailed")}</div> : null}

            {phone && selectedRow ? (
              <div style={{ marginTop: 14 }}>
                <button type="button" data-testid="usage-phone-back" style={{ ...chip(false), marginBottom: 10 }} onClick={() => setSelected(null)}>
                  {t("hubUsage.phone.back")}
                </button>
                <NodeUsagePanel key={`${selectedRow.id}|${period}`} cfg={cfg} networkId={load.networkId} sinceHours={period} row={selectedRow} onClose={() => setSelected(null)} full />
              </div>
            ) : null}
            <div style={{ display: phone && selectedRow ? "none" : "flex", gap: 16, marginTop: 16, alignItems: "flex-start", flexWrap: "wrap" }}>
              <section style={{ ...card, flex: "1 1 380px", minWidth: 0, padding: 0, overflow: "hidden" }}>
                {views.length > 1 ? (
                  <div role="radiogroup" aria-label={t("hubUsage.view.label")} style={{ display: "flex", gap: 6, padding: "12px 14px 0" }}>
                    {views.map((v) => (
                      <button
                        key={v}
                        type="button"
                        role="radio"
                        aria-checked={view === v}
                        data-testid={`usage-view-${v}`}
                        style={chip(view === v)}
                        onClick={() => {
                          if (v !== view) setPicked(null);
                          setView(v);
                        }}
                      >
                        {t(`hubUsage.view.${v}`)}
                      </button>
                    ))}
                  </div>
                ) : null}
                {grouped ? (
                  <GroupPicker groups={groups} picked={changed ? null : (picked?.key ?? null)} compact={compact} onPick={(key) => setPicked(key ? { key, label: groups.find((g) => g.key === key)?.label ?? "" } : null)} />
                ) : null}
                {changed ? (
                  <div data-testid="usage-group-changed" style={{ padding: "10px 14px 0", fontSize: 12.5, color: c.blocked }}>
                    {t("hubUsage.group.changed")}
                  </div>
                ) : null}
                <div style={{ display: "flex", gap: 6, alignItems: "center", padding: "12px 14px", borderBottom: `1px solid ${c.border}`, flexWrap: "wrap" }}>
                  {(["all", "reported", "missing"] as const).map((f) => (
                    <button key={f} type="button" data-testid={`usage-filter-${f}`} style={chip(filter === f)} onClick={() => setFilter(f)}>
                      {t(`hubUsage.filter.${f}`)}
                    </button>
                  ))}
                  <button type="button" data-testid="usage-reverse" aria-pressed={reversed} style={chip(reversed)} onClick={() => setReversed((v) => !v)}>
                    {t("hubUsage.reverse")}
                  </button>
                  <input
                    data-testid="usage-search"
                    value={query}
                    onChange={(e) => setQuery(e.target.value)}
                    placeholder={t("hubUsage.search")}
                    aria-label={t("hubUsage.searchLabel")}
                    style={{ marginLeft: "auto", flex: "1 1 100px", minWidth: 90, boxSizing: "border-box", padding: "6px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 }}
                  />
                </div>
                {ranking.rows.length === 0 ? (
                  <div data-testid="usage-empty" style={{ padding: 24, fontSize: 13, color: c.textMuted, textAlign: "center" }}>
                    {t(scoped && load.reply.visibleNodeCount === 0 ? "hubUsage.emptyScoped" : "hubUsage.empty")}
                  </div>
                ) : rows.length === 0 ? (
                  <div style={{ padding: 24, fontSize: 13, color: c.textMuted, textAlign: "center" }}>{t("hubUsage.noMatch")}</div>
                ) : (
                  <ol data-testid="usage-ranking" style={{ listStyle: "none", margin: 0, padding: 6 }}>
                    {rows.map((row) => (
                      <RankRow key={row.id} row={row} maxTotal={maxTotal} selected={row.id === selected} onPick={() => setSelected(row.id === selected ? null : row.id)} compact={compact} />
                    ))}
                  </ol>
                )}
                {ranking.reported === 0 && ranking.rows.length > 0 ? <div style={{ padding: "0 14px 14px", fontSize: 12.5, color: c.textMuted }}>{t("hubUsage.empty")}</div> : null}
              </section>
              {phone ? null : selectedRow ? (
                <NodeUsagePanel key={`${selectedRow.id}|${period}`} cfg={cfg} networkId={load.networkId} sinceHours={period} row={selectedRow} onClose={() => setSelected(null)} />
              ) : (
                <div style={{ ...card, flex: "0 0 340px", boxSizing: "border-box", fontSize: 12.5, color: c.textMuted }}>{t("hubUsage.node.hint")}</div>
              )}
            </div>
          </>
        ) : null}
      </div>
    </div>
  );
}

function RankRow({ row, maxTotal, selected, onPick, compact }: { row: UsageRow; maxTotal: number; selected: boolean; onPick(): void; compact(v: number): string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  const share = row.counts ? Math.max(2, (row.counts.total / maxTotal) * 100) : 0;
  return (
    <li>
      <button
        type="button"
        data-testid="usage-row"
        data-node-id={row.id}
        aria-pressed={selected}
        onClick={onPick}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        style={{
          display: "flex",
          alignItems: "center",
          gap: 12,
          width: "100%",
          padding: "10px 10px",
          border: "none",
          borderRadius: 10,
          textAlign: "left",
          cursor: "pointer",
          fontFamily: UI_FONT_FAMILY,
          color: c.text,
          background: selected ? `color-mix(in srgb, ${c.accent} 10%, transparent)` : hover ? `color-mix(in srgb, ${c.text} 5%, transparent)` : "transparent",
        }}
      >
        <span style={{ width: 30, flex: "none", fontSize: 12, fontWeight: 600, color: row.rank && row.rank <= 3 ? c.accent : c.textMuted, fontVariantNumeric: "tabular-nums" }}>{row.rank ? t("hubUsage.rank", { rank: row.rank }) : "—"}</span>
        <span style={{ flex: 1, minWidth: 0 }}>
          <span style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
            <span style={{ fontSize: 13.5, fontWeight: 550, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{row.name || row.alias || row.id}</span>
            {row.name && row.alias ? <span style={{ fontSize: 11.5, color: c.textMuted, whiteSpace: "nowrap" }}>{row.alias}</span> : null}
          </span>
          <span style={{ display: "block", marginTop: 6, height: 6, borderRadius: 3, background: `color-mix(in srgb, ${c.text} 6%, transparent)`, overflow: "hidden" }}>
            {row.counts ? <span style={{ display: "block", width: `${share}%`, height: "100%", borderRadius: 3, background: c.accent }} /> : null}
          </span>
        </span>
        <span style={{ width: 96, flex: "none", textAlign: "right" }}>
          {row.counts ? (
            <>
              <span data-testid="usage-row-total" style={{ display: "block", fontSize: 13.5, fontWeight: 600, fontVariantNumeric: "tabular-nums" }}>
                {compact(row.counts.total)}
              </span>
              <span style={{ display: "block", fontSize: 11, color: c.textMuted }}>{t("hubUsage.unit")}</span>
            </>
          ) : (
            <span style={{ fontSize: 12, color: c.textMuted }}>{t("hubUsage.notReported")}</span>
          )}
        </span>
      </button>
    </li>
  );
}
