// The Org tab: it settles the network and the user's rights from the
// signed-in account, then shows the department tree with agent placement and
// the showcase chart of that network. Each network gets a view of its own
// (keyed), built afresh when the profile, server or network changes.
import { useCallback, useMemo, useState } from "react";
import { pickDefaultNetworkId } from "#/hub/account/authMe";
import { useAuthMe } from "#/hub/account/useAuthMe";
import { canManageStructure } from "./rights";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/agentOrg";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { readCollapsed, writeCollapsed } from "./collapsed";
import { DepartmentDialog, type DepartmentAction } from "./DepartmentDialog";
import { DepartmentsView, UNASSIGNED } from "./DepartmentsView";
import { OrgButton, OrgNoticeLine } from "./orgStyle";
import { matrixOf } from "./matrix";
import { FlowList } from "./FlowList";
import { CollabDialog } from "./CollabDialog";
import { BulkPlaceDialog } from "./BulkPlaceDialog";
import { PhoneOrgTop } from "./PhoneOrgTop";
import { bulkCandidates } from "./bulkPlace";
import type { FlowEvent } from "#/hub/org/liveFlow";
import { MatrixView } from "./MatrixView";
import { liveBy, showcaseOf } from "./showcase";
import { ShowcaseChart } from "./ShowcaseChart";
import { useLiveFlow } from "./useLiveFlow";
import { liveMapOf } from "./liveMap";
import { LiveMapView } from "./LiveMapView";
import { useLiveMap } from "./useLiveMap";
import { useOrgData } from "./useOrgData";
import { DepartmentPeople } from "#/features/members/DepartmentPeople";
import { PhoneDepartmentEntry } from "#/features/members/PhoneDepartmentEntry";

export type OrgTab = "tree" | "showcase" | "matrix" | "map";

export interface OrgScreenProps {
  cfg: HubConfig;
  now?: () => number;
  initialTab?: OrgTab;
  // The phone layout: the tree above the agents instead of beside them.
  narrow?: boolean;
  // Opens the conversation with an agent (the live map's avatars).
  onOpenChat?(alias: string): void;
}


export function OrgScreen({ cfg, now, initialTab, narrow, onOpenChat }: OrgScreenProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const me = useAuthMe(cfg);
  const networkId = cfg.networkId || (me ? pickDefaultNetworkId(me) : undefined);
  if (!networkId) {
    return (
      <div data-testid="org-screen" style={{ padding: 32, fontFamily: UI_FONT_FAMILY, color: c.textSecondary, fontSize: 13 }}>
        {me === undefined ? t("agentOrg.loading") : t("agentOrg.noNetwork")}
      </div>
    );
  }
  return <OrgView key={`${cfg.profileId ?? ""}|${cfg.serverUrl}|${networkId}`} cfg={cfg} networkId={networkId} manager={canManageStructure(me ?? null, networkId)} now={now} initialTab={initialTab} narrow={narrow} onOpenChat={onOpenChat} />;
}

function OrgView({
  cfg,
  networkId,
  manager,
  now = Date.now,
  initialTab = "tree",
  narrow = false,
  onOpenChat,
}: {
  cfg: HubConfig;
  networkId: string;
  manager: boolean;
  now?: () => number;
  initialTab?: OrgTab;
  narrow?: boolean;
  onOpenChat?(alias: string): void;
}) {
  const { t } = useTranslation();
  const c = theme.colors;
  const data = useOrgData(cfg, networkId, now);
  const [tab, setTab] = useState<OrgTab>(initialTab);
  const [selected, setSelected] = useState<string>(UNASSIGNED);
  const [collapsed, setCollapsed] = useState<Set<string>>(() => readCollapsed());
  const [action, setAction] = useState<DepartmentAction | null>(null);
  const at = now();
  const live = useMemo(() => liveBy(data.statuses, at), [data.statuses, at]);
  const chart = useMemo(() => showcaseOf(data.tree, data.agents, live), [data.tree, data.agents, live]);
  const [line, setLine] = useState<string | null>(null);
  const matrix = useMemo(
    () => (tab === "matrix" ? matrixOf(data.tree, data.agents, live, line, t("agentOrg.direct"), t("agentOrg.unassigned")) : null),
    [tab, data.tree, data.agents, live, line, t],
  );
  const flow = useLiveFlow(cfg, networkId, tab === "matrix", now);
  const [mapFocus, setMapFocus] = useState<string | null>(null);
  const [collab, setCollab] = useState<FlowEvent | null>(null);
  const [bulk, setBulk] = useState<string[] | null>(null);
  const [people, setPeople] = useState(false);
  const mapData = useLiveMap(cfg, networkId, tab === "map");
  const liveMap = useMemo(() => {
    if (tab !== "map") return null;
    const mapLive = mapData.statuses ? liveBy(mapData.statuses, at) : live;
    const focus = mapFocus !== null && data.tree.byId.has(mapFocus) ? mapFocus : null;
    return liveMapOf(data.tree, data.agents, mapLive, mapData.tasks, at, focus, { direct: t("agentOrg.map.direct"), unassigned: t("agentOrg.unassigned") });
  }, [tab, mapData, mapFocus, data.tree, data.agents, live, at, t]);
  const snapshot = data.snapshot;
  const editable = !!snapshot?.departmentsApi;
  // The people of the departments, for those who manage members.
  const peopleShown = people && manager && editable && !narrow && tab === "tree";

  const toggle = useCallback((id: string) => {
    setCollapsed((old) => {
      const next = new Set(old);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      writeCollapsed(next);
      return next;
    });
  }, []);

  const done = async (notice: string, createdId?: string) => {
    setAction(null);
    if (createdId) setSelected(createdId);
    const refreshed = await data.refresh();
    data.showNotice(refreshed ? "ok" : "error", refreshed ? notice : t("agentOrg.edit.refreshFailed"));
  };

  const tabButton = (id: OrgTab, label: string) => (
    <button
      key={id}
      type="button"
      role="tab"
      aria-selected={tab === id}
      data-testid={`org-tab-${id}`}
      onClick={() => setTab(id)}
      style={{
        padding: "6px 14px",
        border: "none",
        borderRadius: 8,
        background: tab === id ? c.card : "transparent",
        boxShadow: tab === id ? `0 0 0 1px ${c.border}` : "none",
        color: tab === id ? c.text : c.textSecondary,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 13,
        fontWeight: 600,
        cursor: "pointer",
      }}
    >
      {label}
    </button>
  );

  let body;
  if (!snapshot) {
    body = data.failure ? (
      <div data-testid="org-failed" style={{ padding: "40px 0", textAlign: "center", display: "flex", flexDirection: "column", gap: 8, alignItems: "center" }}>
        <div style={{ fontSize: 15, fontWeight: 650 }}>{t("agentOrg.loadFailed")}</div>
        <div style={{ fontSize: 13, color: c.textSecondary }}>{t("agentOrg.loadFailedReason", { reason: data.failure })}</div>
        <OrgButton onPress={() => void data.refresh()}>{t("agentOrg.retry")}</OrgButton>
      </div>
    ) : (
      <div data-testid="org-loading" style={{ padding: "40px 0", textAlign: "center", fontSize: 13, color: c.textSecondary }}>
        {t("agentOrg.loading")}
      </div>
    );
  } else if (!snapshot.departmentsApi && !snapshot.directory) {
    body = <div style={{ padding: "40px 0", textAlign: "center", fontSize: 13, color: c.textSecondary }}>{t("agentOrg.noApis")}</div>;
  } else if (tab === "matrix" && matrix) {
    body = (
      <>
        <MatrixView matrix={matrix} line={line} lineName={line ? (data.tree.byId.get(line)?.name ?? "") : ""} onDrill={setLine} />
        <FlowList events={flow.events} onOpen={setCollab} />
      </>
    );
  } else if (tab === "map" && liveMap) {
    body = (
      <LiveMapView
        map={liveMap}
        focusName={mapFocus !== null && data.tree.byId.has(mapFocus) ? (data.tree.byId.get(mapFocus)?.name ?? null) : null}
        loading={!mapData.read}
        onFocus={setMapFocus}
        onOpenChat={onOpenChat}
      />
    );
  } else if (tab === "showcase") {
    body = <ShowcaseChart chart={chart} unassigned={data.agents.filter((a) => a.departmentId === null).map((a) => ({ nodeId: a.nodeId, alias: a.alias, live: live(a) }))} />;
  } else {
    body = (
      <>
        {narrow && editable ? <PhoneDepartmentEntry cfg={cfg} networkId={networkId} manager={manager} onChanged={() => void data.refresh()} /> : null}
        {narrow ? <PhoneOrgTop tree={data.tree} agents={data.agents} statuses={data.statuses} live={live} onSelect={(id) => setSelected(id ?? UNASSIGNED)} /> : null}
        <div style={{ display: "flex", flex: peopleShown ? "1 0 360px" : 1, minHeight: 0 }}>
        <DepartmentsView
        tree={data.tree}
        agents={data.agents}
        live={live}
        now={at}
        manager={manager}
        editable={editable}
        selected={selected}
        onSelect={setSelected}
        collapsed={collapsed}
        onToggle={toggle}
        onAction={setAction}
        onMove={(nodeId, departmentId) => void data.moveAgent(nodeId, departmentId)}
        saving={data.saving}
        narrow={narrow}
        onBulk={() => setBulk(bulkCandidates(data.agents))}
        />
        </div>
        {peopleShown ? (
          <DepartmentPeople cfg={cfg} networkId={networkId} selected={selected} onSelect={(id) => setSelected(id ?? UNASSIGNED)} onChanged={() => void data.refresh()} />
        ) : null}
      </>
    );
  }

  return (
    <div
      data-testid="org-screen"
      data-network-id={networkId}
      data-loading={data.loading ? "true" : undefined}
      style={{ flex: 1, minHeight: 0, boxSizing: "border-box", padding: narrow ? "14px 12px" : "20px 24px", display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, color: c.text, overflow: "auto" }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 16, flexWrap: "wrap" }}>
        <div style={{ display: "flex", flexDirection: "column", gap: 3, flex: 1, minWidth: 220 }}>
          <h1 style={{ margin: 0, fontSize: 18, fontWeight: 650 }}>{t("agentOrg.title")}</h1>
          <span data-testid="org-summary" style={{ fontSize: 12, color: c.textSecondary }}>
            {snapshot ? t("agentOrg.treeSummary", { departments: data.tree.byId.size, unowned: chart.headline.unassigned }) : "\u00a0"}
          </span>
        </div>
        <div role="tablist" style={{ display: "flex", gap: 4, padding: 3, borderRadius: 10, background: `color-mix(in srgb, ${c.border} 45%, transparent)` }}>
          {tabButton("tree", t("agentOrg.tab.tree"))}
          {tabButton("showcase", t("agentOrg.tab.showcase"))}
          {tabButton("matrix", t("agentOrg.tab.matrix"))}
          {tabButton("map", t("agentOrg.tab.map"))}
        </div>
        {manager && editable && !narrow && tab === "tree" ? (
          <OrgButton testId="org-people-toggle" onPress={() => setPeople((v) => !v)}>
            {t(people ? "users.dept.peopleHide" : "users.dept.people")}
          </OrgButton>
        ) : null}
        <OrgButton testId="org-refresh" onPress={() => void data.refresh()} disabled={data.loading}>
          {t("agentOrg.refresh")}
        </OrgButton>
      </div>
      {snapshot && !snapshot.departmentsApi && snapshot.directory ? <div style={{ fontSize: 12.5, color: c.textSecondary }}>{t("agentOrg.flatTree")}</div> : null}
      {snapshot && !snapshot.directory ? <div style={{ fontSize: 12.5, color: c.textSecondary }}>{t("agentOrg.noDirectory")}</div> : null}
      {snapshot && data.failure ? <OrgNoticeLine tone="error" text={`${t("agentOrg.loadFailedRetry")} · ${t("agentOrg.loadFailedReason", { reason: data.failure })}`} /> : null}
      {data.notice ? <OrgNoticeLine key={data.notice.seq} tone={data.notice.tone} text={data.notice.text} /> : null}
      {body}
      {tab === "tree" && editable ? <div style={{ fontSize: 11.5, color: c.textMuted, lineHeight: 1.6 }}>{manager ? t("agentOrg.sharedTree") : t("agentOrg.source")}</div> : null}
      {bulk ? (
        <BulkPlaceDialog
          tree={data.tree}
          count={bulk.length}
          onClose={() => setBulk(null)}
          onPlace={async (departmentId, progress) => {
            await data.placeMany(bulk, departmentId, progress);
          }}
        />
      ) : null}
      {collab ? <CollabDialog cfg={cfg} networkId={networkId} event={collab} onClose={() => setCollab(null)} onOpenChat={onOpenChat} /> : null}
      {action ? <DepartmentDialog cfg={cfg} networkId={networkId} tree={data.tree} agents={data.agents} action={action} onClose={() => setAction(null)} onDone={(n, id) => void done(n, id)} /> : null}
    </div>
  );
}
