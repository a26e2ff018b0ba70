// The Studio: who of the agents is working, online or faulty, the board's
// open tasks with their progress, and the hand-offs between agents as they
// happen. Five reads a round, each allowed to fail on its own.
import { useEffect, useMemo, useRef, useState } from "react";
import { fetchAuthMe, pickDefaultNetworkId } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchDepartmentNodes, fetchDepartmentRequirements } from "#/hub/org/departmentWork";
import { fetchOrg, type OrgTree } from "#/hub/org/departments";
import type { FlowEvent } from "#/hub/org/liveFlow";
import { EMPTY_FLOW, pollLiveFlow, type LiveFlowState } from "#/hub/org/liveFlowClient";
import { usePoll } from "#/hub/poll/usePoll";
import { listRequirementsFull } from "#/hub/requirements/client";
import type { Task } from "#/hub/requirements/rows";
import { fetchScopedStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { StudioInspector } from "./StudioInspector";
import { StudioOrgSwitcher } from "./StudioOrgSwitcher";
import { StudioPanorama } from "./StudioPanorama";
import { StudioScreensBlock } from "./StudioScreensBlock";
import { StudioTopology, type TopologyGroup } from "./StudioTopology";
import { fnv1a } from "#/hub/caches/fnv";
import { providerFetch } from "#/hub/providers/transport";
import { adapterAvailable, adapterMatchesDepartment, fetchStudioAdapter, mergeFeedEvents, type AdapterState, type StudioFeedEvent } from "./studioAdapter";
import { StudioEventChannel, type ChannelState } from "./studioEvents";
import { hubEventMs } from "./studioHud";
import {
  computedStages,
  departmentSubtree,
  EMPTY_SNAPSHOT,
  nextStudioGeneration,
  opensOnRecent,
  searchMembers,
  showTeamMap,
  studioLayout,
  reduceStudioSnapshot,
  membersByGrade,
  scopeToDepartment,
  STUDIO_ALL_ORG_ID,
  STUDIO_FIRST_RETRY_MS,
  STUDIO_PARTS,
  studioMembers,
  studioMetrics,
  studioOrgOptions,
  studioTasks,
  type StudioMember,
  type StudioPart,
  type StudioSnapshot,
  type StudioTask,
  type StudioLink,
  flowLinks,
  BOARD_FILTERS,
  boardCounts,
  boardPage,
  type BoardFilter,
} from "./studioModel";
import { stateHue } from "./studioTheme";
import { StudioExecutionCount } from "#/features/nodeTasks/execution/StudioExecutionCount";
import { scopeExecution } from "#/features/nodeTasks/execution/scope";
import { useExecutionCounts } from "#/features/nodeTasks/execution/useExecutionCounts";
import "./texts";

export const STUDIO_POLL_MS = 15000;

// Read inside the rounds, never while drawing.
const monotonic = () => performance.now();
const wallNow = () => Date.now();

type Doc = Record<string, unknown>;
const docs = (v: unknown): Doc[] => (Array.isArray(v) ? v.filter((x): x is Doc => !!x && typeof x === "object") : []);

async function networkOf(cfg: HubConfig): Promise<string | undefined> {
  if (cfg.networkId) return cfg.networkId;
  return pickDefaultNetworkId(await fetchAuthMe(cfg));
}


type DeptWork = { departmentId: string; nodeIds: Set<string>; tasks: Task[] } | null;

export function StudioScreen({ cfg }: { cfg: HubConfig }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [snapshot, setSnapshot] = useState<StudioSnapshot>(EMPTY_SNAPSHOT);
  const [loaded, setLoaded] = useState(false);
  const [tab, setTab] = useState<"topology" | "board" | "feed">("topology");
  const [view, setView] = useState<"collab" | "panorama" | "org">("collab");
  const [filter, setFilter] = useState<BoardFilter>("all");
  const [orgId, setOrgId] = useState(STUDIO_ALL_ORG_ID);
  const [deptWork, setDeptWork] = useState<DeptWork>(null);
  const [adapter, setAdapter] = useState<AdapterState | null>(null);
  const [inspected, setInspected] = useState<string | null>(null);
  const [network, setNetwork] = useState<string | undefined>(cfg.networkId);
  const flow = useRef<LiveFlowState>(EMPTY_FLOW);
  // The generation a round is begun for, and the rounds' order within it.
  const generation = useRef(0);
  const roundNo = useRef(0);
  const retry = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [size, setSize] = useState(() => ({ w: window.innerWidth, h: window.innerHeight }));
  useEffect(() => {
    const onResize = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  const layout = studioLayout(size.w, size.h);
  const [query, setQuery] = useState("");
  const openedOnRecent = useRef(false);
  const [openedRecent, setOpenedRecent] = useState(false);
  // The base round's own time, as the header's live figure.
  const [latency, setLatency] = useState<number | null>(null);
  const countsCfg = useMemo(() => ({ ...cfg, networkId: network }), [cfg, network]);
  const execution = useExecutionCounts(countsCfg, null, !!network);

  const selectOrg = (id: string) => {
    if (id === orgId) return;
    generation.current += 1;
    setSnapshot((prev) => nextStudioGeneration(prev));
    setOrgId(id);
    setDeptWork(null);
    setAdapter(null);
    setInspected(null);
  };

  const readRound = async (first: boolean) => {
    const gen = generation.current;
    const round = roundNo.current++;
    const org = orgId;
    const started = monotonic();
    let networkId = await networkOf(cfg).catch(() => undefined);
    const readAll = (net: string | undefined): Record<StudioPart, Promise<unknown>> => {
      const scoped = { ...cfg, networkId: net };
      return {
        departments: net ? fetchOrg(cfg, net) : Promise.reject(new Error("no network")),
        nodes: fetchHubNodes(scoped, { light: true }),
        status: fetchScopedStatus(scoped),
        tasks: listRequirementsFull(scoped, true),
        flow: net ? pollLiveFlow(cfg, net, flow.current) : Promise.reject(new Error("no network")),
      };
    };
    const settle = async (reads: Record<StudioPart, Promise<unknown>>) => {
      const settled = await Promise.allSettled(Object.values(reads));
      return Object.fromEntries((Object.keys(reads) as StudioPart[]).map((k, i) => [k, settled[i]])) as Record<StudioPart, PromiseSettledResult<unknown>>;
    };
    let result = await settle(readAll(networkId));
    // Nothing in this network: resolve it again from the account, else read
    // without one and take the network of the first session naming one.
    if (isEmptyRound(result)) {
      const again = await fetchAuthMe(cfg)
        .then(pickDefaultNetworkId)
        .catch(() => undefined);
      if (again && again !== networkId) {
        networkId = again;
        result = await settle(readAll(networkId));
      } else if (networkId) {
        const open = await settle(readAll(undefined));
        if (!isEmptyRound(open)) {
          result = open;
          networkId = firstSessionNetwork(open) ?? undefined;
        }
      }
    }
    if (gen !== generation.current) return;
    if (result.flow.status === "fulfilled") flow.current = result.flow.value as LiveFlowState;
    setNetwork(networkId);
    setSnapshot((prev) => reduceStudioSnapshot(prev, result, gen, round));
    setLatency(Math.max(1, Math.round(monotonic() - started)));
    setNow(wallNow());
    // The live flow client keeps no execution figures, so each round asks the
    // keeper for fresh counts instead.
    execution.keeper.wake();
    if (first && STUDIO_PARTS.every((part) => result[part].status === "rejected") && retry.current === null) retry.current = setTimeout(() => void readRound(false), STUDIO_FIRST_RETRY_MS);
    setLoaded(true);
    if (!openedOnRecent.current && result.nodes.status === "fulfilled") {
      openedOnRecent.current = true;
      const count = studioMembers(docs((result.nodes.value as Doc | undefined)?.nodes), result.status.status === "fulfilled" ? docs((result.status.value as Doc | undefined)?.sessions) : []).length;
      if (opensOnRecent(count, false)) {
        setTab("feed");
        setOpenedRecent(true);
      }
    }
    if (org !== STUDIO_ALL_ORG_ID && networkId) {
      const [nodesOfDept, tasksOfDept] = await Promise.allSettled([fetchDepartmentNodes(cfg, networkId, org), fetchDepartmentRequirements(cfg, networkId, org)]);
      if (gen !== generation.current) return;
      setDeptWork((prev) => ({
        departmentId: org,
        nodeIds: nodesOfDept.status === "fulfilled" ? new Set(nodesOfDept.value.map((n) => n.nodeId)) : (prev?.nodeIds ?? new Set()),
        tasks: tasksOfDept.status === "fulfilled" ? tasksOfDept.value : (prev?.tasks ?? []),
      }));
    }
  };

  useEffect(
    () => () => {
      if (retry.current !== null) clearTimeout(retry.current);
    },
    [],
  );

  // A retry starts the rounds again at once.
  const [baseRetry, setBaseRetry] = useState(0);
  usePoll((first?: boolean) => readRound(first === true), STUDIO_POLL_MS, [cfg.serverUrl, cfg.token, cfg.networkId, orgId, baseRetry]);

  const tree = (snapshot.parts.departments as OrgTree | null | undefined) ?? null;
  const departmentsList = useMemo(() => (tree?.departments ?? []).map((d) => ({ id: d.id, name: d.name, parentId: d.parentId, sort: d.sort, memberCount: d.memberCount })), [tree]);
  const selected = departmentsList.find((d) => d.id === orgId) ?? null;
  const adapterOn = !!selected && adapterMatchesDepartment(selected.name) && adapterAvailable(cfg) && !!network;

  // The feed's events, merged from its rounds and its live stream; one
  // channel per team and account, closed (its answer cancelled) when either
  // changes or the Studio is left.
  const feedEventsRef = useRef<StudioFeedEvent[]>([]);
  const [adapterRetry, setAdapterRetry] = useState(0);
  const channel = useRef<StudioEventChannel | null>(null);
  // Kept with the channel it came from: a new team's channel starts idle.
  const channelKey = [adapterOn, network, orgId, cfg.serverUrl, fnv1a(cfg.token ?? "")].join("\n");
  const [channelReport, setChannelReport] = useState<{ key: string; state: ChannelState }>({ key: "", state: "idle" });
  const channelState = channelReport.key === channelKey ? channelReport.state : "idle";
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    feedEventsRef.current = [];
    if (!adapterOn || !network) return;
    const gen = generation.current;
    const own = new StudioEventChannel({
      fetch: (url, init) => providerFetch(url, init, true),
      onLive: (events) => {
        if (gen !== generation.current || channel.current !== own) return;
        feedEventsRef.current = mergeFeedEvents(feedEventsRef.current, events);
        const merged = feedEventsRef.current;
        setAdapter((prev) => (prev && "events" in prev ? { ...prev, events: merged } : prev));
        setNow(Date.now());
      },
      onState: (state) => {
        if (channel.current === own) setChannelReport({ key: channelKey, state });
      },
    });
    channel.current = own;
    return () => {
      own.close();
      if (channel.current === own) channel.current = null;
    };
  }, [adapterOn, network, orgId, cfg.serverUrl, cfg.token, channelKey]);

  usePoll(
    async () => {
      if (!adapterOn || !network) return;
      const gen = generation.current;
      const own = channel.current;
      const next = await fetchStudioAdapter(cfg, { networkId: network, departmentId: orgId === STUDIO_ALL_ORG_ID ? null : orgId }, feedEventsRef.current, undefined, own ?? undefined);
      if (gen !== generation.current || channel.current !== own) return;
      if ("events" in next) {
        // Live events that came in while this round was read stay.
        feedEventsRef.current = mergeFeedEvents(feedEventsRef.current, next.events);
        setAdapter({ ...next, events: feedEventsRef.current });
      } else setAdapter(next);
      setNow(Date.now());
    },
    STUDIO_POLL_MS,
    [adapterOn, network, orgId, cfg.serverUrl, cfg.token, adapterRetry],
  );
  // The time figures move on with the clock, not only with new reads.
  useEffect(() => {
    const tick = setInterval(() => setNow(Date.now()), 30000);
    return () => clearInterval(tick);
  }, []);

  const nodes = docs((snapshot.parts.nodes as Doc | undefined)?.nodes);
  const sessions = docs((snapshot.parts.status as Doc | undefined)?.sessions);
  const ownerDepartment = useMemo(() => new Map((tree?.members ?? []).map((m) => [m.userId, m.departmentId] as const)), [tree]);
  const allMembers = studioMembers(nodes, sessions, ownerDepartment);
  const taskRows = ((snapshot.parts.tasks as { rows?: Task[] } | undefined)?.rows ?? []) as Task[];
  const allTasks = studioTasks(taskRows);
  const scoped =
    orgId === STUDIO_ALL_ORG_ID
      ? { members: allMembers, tasks: allTasks }
      : scopeToDepartment(allMembers, deptWork?.departmentId === orgId ? studioTasks(deptWork.tasks) : [], departmentSubtree(departmentsList, orgId), deptWork?.departmentId === orgId ? deptWork.nodeIds : new Set());
  const members = scoped.members;
  const deptName = new Map(departmentsList.map((d) => [d.id, d.name]));
  const groupOf = new Map(members.flatMap((m) => (m.departmentId ? [m.nodeId, m.alias, m.displayName].map((k) => [k, deptName.get(m.departmentId!) ?? ""] as const) : [])));
  const tasks = scoped.tasks.map((x) => ({ ...x, groupName: groupOf.get(x.ownerNodeId) || groupOf.get(x.ownerLabel) || "" }));
  const hubEvents = (snapshot.parts.flow as LiveFlowState | undefined)?.events ?? [];
  const feedRows = adapter && "events" in adapter ? adapter.events : [];
  const feedEvents: FlowEvent[] = feedRows.map((e) => ({ task_id: `feed:${e.id}`, from_name: e.from, to_name: e.to, status: e.kind, created_at: e.at === null ? "" : new Date(e.at).toISOString(), message_preview: e.text, reply_preview: "", deliverables: [] }));
  const events = [...feedEvents.reverse(), ...hubEvents];
  const eventTimes = [...feedRows.map((e) => e.at), ...hubEvents.map((e) => hubEventMs(e.created_at))];
  // Teams on the wall: the departments its members sit in (the ungrouped
  // count as one).
  const departments = new Set(members.map((m) => m.departmentId ?? "")).size;
  const feed = adapter && (adapter.kind === "ready" || adapter.kind === "empty") ? adapter.snapshot : null;
  const metrics = studioMetrics(members, tasks, feed?.progress ?? null);
  const options = studioOrgOptions(departmentsList, t("studio.allTeams"), nodes.length, adapterMatchesDepartment);
  const orgLabel = selected?.name ?? t("studio.allTeams");
  const stages = feed && feed.stages.length > 0 ? feed.stages.slice(0, 5).map((x) => ({ label: x.name, value: "", status: x.status })) : computedStages(members, tasks, feed?.totals.handoffs || events.length).map((x) => ({ label: t(`studio.stage.${x.key}`), value: x.value, status: x.status }));
  const teamMap = showTeamMap(layout.wide, members.length, members.some((m) => m.departmentId !== null), !!feed);
  const suggestions = searchMembers(members, query);
  const inspectedMember = members.find((m) => m.nodeId === inspected) ?? null;
  const counts = execution.counts && network && execution.counts.networkId === network && !feed?.fullFeed ? scopeExecution(execution.counts, orgId === STUDIO_ALL_ORG_ID ? null : members.map((m) => ({ alias: m.alias, nodeId: m.nodeId.startsWith("sess:") ? null : m.nodeId }))) : null;

  return (
    <div data-testid="studio-screen" data-loaded={loaded ? "true" : "false"} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: UI_FONT_FAMILY, color: c.text, background: c.bg }}>
      <header style={{ display: "flex", flexWrap: layout.wide ? "nowrap" : "wrap", alignItems: "center", gap: layout.wide ? 18 : "10px 16px", padding: "16px 24px 12px", borderBottom: `1px solid ${c.border}` }}>
        <div style={{ display: "flex", flexDirection: "column", gap: 3, flexShrink: 0 }}>
          <h1 style={{ margin: 0, fontSize: 19, fontWeight: 680, whiteSpace: "nowrap" }}>{t("studio.title")}</h1>
          <span data-testid="studio-org-label" style={{ fontSize: 12.5, color: c.textSecondary, whiteSpace: "nowrap" }}>
            {orgLabel}
            {adapterOn ? <span style={{ marginLeft: 8, color: c.accent, fontWeight: 600 }}>{t("studio.externalMode")}</span> : null}
          </span>
        </div>
        <StudioOrgSwitcher options={options} selected={orgId} onSelect={selectOrg} />
        <span style={{ flexShrink: 0, whiteSpace: "nowrap" }}>
          <StudioExecutionCount counts={counts} teamName={selected?.name ?? null} onOpenNode={setInspected} />
        </span>
        <span style={{ flex: 1 }} />
        <Figure label={t("studio.headCount", { total: metrics.total, working: metrics.working, online: metrics.online })} testId="studio-head-members" />
        <Figure label={t("studio.taskCount", { active: metrics.active, done: metrics.done })} testId="studio-head-tasks" />
        <div style={{ display: "flex", flexDirection: "column", gap: 4, width: 150, flexShrink: 0 }}>
          <span style={{ fontSize: 12, color: c.textSecondary, display: "flex", justifyContent: "space-between", whiteSpace: "nowrap" }}>
            {t("studio.progress")} <b style={{ color: c.text }}>{metrics.progress}%</b>
          </span>
          <div style={{ height: 6, borderRadius: 3, background: `color-mix(in srgb, ${c.text} 9%, transparent)` }}>
            <div style={{ width: `${metrics.progress}%`, height: "100%", borderRadius: 3, background: c.accent }} />
          </div>
        </div>
        <span data-testid="studio-live" style={{ whiteSpace: "nowrap", fontSize: 11.5, fontWeight: 650, letterSpacing: 0.5, color: c.running, padding: "3px 9px", borderRadius: 999, background: `color-mix(in srgb, ${c.running} 13%, transparent)` }}>
          {t("studio.live", { online: metrics.online, total: metrics.total })}
        </span>
        {latency !== null ? (
          // A box of its own width: the figure changes every round, the rest of the header does not move.
          <span data-testid="studio-latency" style={{ whiteSpace: "nowrap", width: 84, flexShrink: 0, textAlign: "right", fontSize: 11.5, color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>
            {t("studio.latency", { ms: latency })}
          </span>
        ) : null}
      </header>
      {snapshot.failed ? (
        <Banner testId="studio-failed" text={members.length ? t("studio.staleData") : `${t("studio.fetchFailed")} · ${t("studio.fetchFailedHint")}`} hue={c.failed} action={members.length ? undefined : { label: t("studio.retry"), run: () => setBaseRetry((n) => n + 1) }} />
      ) : null}
      <div data-testid="studio-stages" style={{ display: "flex", gap: 8, padding: "10px 24px 0" }}>
        {stages.map((x, i) => (
          <span key={i} data-status={x.status} style={{ flex: 1, display: "flex", justifyContent: "space-between", gap: 6, fontSize: 12, padding: "5px 10px", borderRadius: 8, color: x.status === "pending" ? c.textMuted : c.text, background: x.status === "done" ? `color-mix(in srgb, ${c.running} 12%, transparent)` : x.status === "active" ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : `color-mix(in srgb, ${c.text} 5%, transparent)` }}>
            <span>{x.label}</span>
            <b style={{ fontVariantNumeric: "tabular-nums" }}>{x.value}</b>
          </span>
        ))}
      </div>
      <nav style={{ display: "flex", flexWrap: layout.wide ? "nowrap" : "wrap", gap: 4, padding: "10px 24px 0" }}>
        {(["topology", "board", "feed"] as const).map((k) => (
          <button
            key={k}
            type="button"
            data-testid={`studio-tab-${k}`}
            aria-pressed={tab === k}
            onClick={() => setTab(k)}
            style={{
              padding: "6px 14px",
              borderRadius: 8,
              border: "none",
              background: tab === k ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : "transparent",
              color: tab === k ? c.accent : c.textSecondary,
              fontWeight: tab === k ? 650 : 520,
              fontSize: 13,
              fontFamily: "inherit",
              cursor: "pointer",
            }}
          >
            {t(`studio.tab.${k}`)}
          </button>
        ))}
        <span style={{ flex: 1 }} />
        <div style={{ position: "relative" }}>
          <input data-testid="studio-search" value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t("studio.v4.search")} style={{ width: 160, padding: "5px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: "inherit", fontSize: 12.5 }} />
          {query.trim() ? (
            <div style={{ position: "absolute", top: "calc(100% + 4px)", left: 0, zIndex: 20, width: 200, padding: 6, borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, boxShadow: "0 8px 24px rgba(0,0,0,.14)" }}>
              {suggestions.length === 0 ? <div style={{ padding: 6, fontSize: 12.5, color: c.textSecondary }}>{t("studio.v4.noMatch")}</div> : null}
              {suggestions.map((m) => (
                <button key={m.nodeId} type="button" data-testid="studio-search-hit" onClick={() => (setInspected(m.nodeId), setQuery(""))} style={{ display: "block", width: "100%", textAlign: "left", padding: "5px 8px", border: "none", borderRadius: 6, background: "transparent", color: c.text, fontSize: 12.5, fontFamily: "inherit", cursor: "pointer" }}>
                  {m.displayName}
                </button>
              ))}
            </div>
          ) : null}
        </div>
        {(["collab", "panorama", "org"] as const).map((k) => (
          <button key={k} type="button" data-testid={`studio-view-${k}`} aria-pressed={view === k} onClick={() => setView(k)} style={{ padding: "5px 11px", borderRadius: 8, border: `1px solid ${view === k ? c.accent : c.border}`, background: "transparent", color: view === k ? c.accent : c.textSecondary, fontSize: 12.5, fontFamily: "inherit", cursor: "pointer" }}>
            {t(`studio.view.${k}`)}
          </button>
        ))}
      </nav>
      {/* Narrow: one column that scrolls as a whole, the side panel below. */}
      <div style={layout.wide ? { flex: 1, minHeight: 0, display: "grid", gridTemplateColumns: `minmax(0, 1fr) ${layout.sidePanel}px`, gap: 16, padding: "12px 24px 20px" } : { flex: 1, minHeight: 0, overflowY: "auto", display: "flex", flexDirection: "column", gap: 16, padding: "12px 24px 20px" }}>
        <section style={layout.wide ? { minHeight: 0, overflowY: "auto", display: "flex", flexDirection: "column", gap: 12 } : { flexShrink: 0, display: "flex", flexDirection: "column", gap: 12 }}>
          {adapterOn ? <StudioScreensBlock cfg={cfg} state={adapter} online={metrics.online} channel={channelState} eventTimes={eventTimes} now={now} onRetry={() => setAdapterRetry((n) => n + 1)} /> : null}
          {view === "panorama" ? (
            <StudioPanorama members={members} departments={departmentsList} events={events} onPick={setInspected} onBackToAll={orgId === STUDIO_ALL_ORG_ID ? undefined : () => selectOrg(STUDIO_ALL_ORG_ID)} />
          ) : view === "org" ? (
            <OrgView members={members} options={options.slice(1)} onPick={setInspected} />
          ) : tab === "board" ? (
            <Board all={tasks} org={orgLabel} filter={filter} onFilter={setFilter} />
          ) : tab === "feed" ? (
            <Feed events={events} wide recentMode={openedRecent} />
          ) : (
            <>
              {teamMap ? <OrgView members={members} options={options.slice(1)} onPick={setInspected} /> : null}
              <Members hidden={teamMap} members={members} loaded={loaded} departments={departments} org={orgLabel} groups={departmentsList} links={flowLinks(events)} onPick={setInspected} focused={inspectedMember} onBlank={() => setInspected(null)} stale={snapshot.failed} />
              {loaded && tasks.length > 0 ? <Board all={tasks} org={orgLabel} filter="active" compact onFilter={(f) => (setFilter(f), setTab("board"))} /> : null}
            </>
          )}
        </section>
        <aside style={layout.wide ? { minHeight: 0, overflowY: "auto", borderLeft: `1px solid ${c.border}`, paddingLeft: 16 } : { flexShrink: 0, borderTop: `1px solid ${c.border}`, paddingTop: 12 }}>
          {inspectedMember ? (
            <StudioInspector cfg={cfg} networkId={network} member={inspectedMember} members={members} tasks={tasks} events={events} now={now} onClose={() => setInspected(null)} />
          ) : (
            <Feed events={events} />
          )}
        </aside>
      </div>
    </div>
  );
}

function Figure({ label, testId }: { label: string; testId: string }) {
  return (
    <span data-testid={testId} style={{ whiteSpace: "nowrap", fontSize: 12.5, color: theme.colors.textSecondary, fontVariantNumeric: "tabular-nums" }}>
      {label}
    </span>
  );
}

function Banner({ text, hue, testId, action }: { text: string; hue: string; testId: string; action?: { label: string; run(): void } }) {
  return (
    <div data-testid={testId} role="status" style={{ margin: "10px 24px 0", padding: "8px 12px", borderRadius: 8, fontSize: 13, display: "flex", alignItems: "center", gap: 10, background: `color-mix(in srgb, ${hue} 11%, transparent)` }}>
      <span style={{ flex: 1 }}>{text}</span>
      {action ? (
        <button type="button" data-testid={`${testId}-retry`} onClick={action.run} style={{ padding: "3px 10px", borderRadius: 6, border: `1px solid ${theme.colors.border}`, background: theme.colors.card, color: theme.colors.text, fontSize: 12.5, fontFamily: "inherit", cursor: "pointer" }}>
          {action.label}
        </button>
      ) : null}
    </div>
  );
}


function Members({ hidden = false, members, loaded, departments, org, groups, links, onPick, focused, onBlank, stale }: { hidden?: boolean; members: StudioMember[]; loaded: boolean; departments: number; org: string; groups: TopologyGroup[]; links: StudioLink[]; onPick(id: string): void; focused: StudioMember | null; onBlank(): void; stale: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  if (hidden) return null;
  if (!loaded) return <div style={{ fontSize: 13, color: c.textSecondary }}>{t("studio.loading")}</div>;
  if (members.length === 0)
    return (
      <div data-testid="studio-no-members" style={{ padding: 40, textAlign: "center", color: c.textSecondary, fontSize: 13, lineHeight: 1.8 }}>
        <div style={{ fontSize: 15, color: c.text, fontWeight: 600 }}>{t("studio.noMembers")}</div>
        {t("studio.noMembersHint")}
      </div>
    );
  return (
    <>
      <div style={{ display: "flex", alignItems: "baseline", gap: 10 }}>
        <span style={{ fontSize: 14, fontWeight: 640 }}>{t("studio.canvas", { org, count: members.length, groups: Math.max(1, departments) })}</span>
        <span style={{ fontSize: 12, color: c.textMuted }}>{t("studio.ringHint")}</span>
      </div>
      {members.every((m) => m.status !== "working" && m.status !== "online") ? (
        <span data-testid="studio-nobody-online" style={{ fontSize: 12.5, color: c.textSecondary }}>
          {t("studio.nobodyOnline")}
        </span>
      ) : null}
      <StudioTopology members={members} groups={groups} links={links} onPick={onPick} focused={focused} onBlank={onBlank} stale={stale} />
    </>
  );
}

const flowKind = (e: FlowEvent): string => {
  if (e.deliverables.length > 0) return "delivery";
  if (e.status === "replied" || e.status === "completed") return "reply";
  if (e.status === "failed" || e.status === "cancelled") return "failed";
  if (e.status === "seen" || e.status === "running") return "seen";
  if (e.status === "pending" || e.status === "queued" || e.status === "") return "task";
  return "other";
};

const clock = (ts: string) => {
  const ms = Date.parse(ts.includes("T") || ts.endsWith("Z") ? ts : ts.replace(" ", "T") + "Z");
  if (Number.isNaN(ms)) return "";
  return new Date(ms).toLocaleTimeString("zh-CN", { hour: "2-digit", minute: "2-digit", hour12: false });
};

function Feed({ events, wide = false, recentMode = false }: { events: FlowEvent[]; wide?: boolean; recentMode?: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div data-testid={wide ? "studio-feed-main" : "studio-feed"} style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
        <span style={{ fontSize: 14, fontWeight: 640 }}>{t(recentMode ? "studio.recentMode" : "studio.recent")}</span>
        <span style={{ fontSize: 12, color: c.textMuted }}>{t("studio.eventCount", { count: events.length })}</span>
      </div>
      {events.length === 0 ? <span style={{ fontSize: 13, color: c.textSecondary }}>{t("studio.noRecent")}</span> : null}
      {events.slice(0, wide ? 100 : 30).map((e) => {
        const kind = flowKind(e);
        return (
          <div key={e.task_id} data-testid="studio-event" data-kind={kind} style={{ padding: "8px 10px", borderRadius: 10, background: `color-mix(in srgb, ${c.card} 80%, ${c.bg})`, border: `1px solid ${c.border}`, display: "flex", flexDirection: "column", gap: 4 }}>
            <div style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12.5 }}>
              <b style={{ fontWeight: 620 }}>{e.from_name}</b>
              <span style={{ color: c.textMuted }}>→</span>
              <b style={{ fontWeight: 620 }}>{e.to_name}</b>
              <span style={{ flex: 1 }} />
              <span style={{ fontSize: 11, color: c.accent, fontWeight: 600 }}>{t(`studio.flow.${kind}`)}</span>
              <span data-testid="studio-event-time" style={{ fontSize: 11, color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>
                {clock(e.created_at)}
              </span>
            </div>
            {e.message_preview ? <div style={{ fontSize: 12.5, color: c.text, lineHeight: 1.5 }}>{e.message_preview}</div> : null}
            {e.reply_preview ? <div style={{ fontSize: 12, color: c.textSecondary, lineHeight: 1.5 }}>↩ {e.reply_preview}</div> : null}
          </div>
        );
      })}
    </div>
  );
}

function Board({ all, org, filter, compact = false, onFilter }: { all: StudioTask[]; org: string; filter: BoardFilter; compact?: boolean; onFilter(f: BoardFilter): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [query, setQuery] = useState("");
  const [page, setPage] = useState(0);
  const counts = boardCounts(all);
  const { rows: tasks, pages } = boardPage(all, filter, compact ? "" : query, page);
  const at = Math.min(page, pages - 1);
  return (
    <div data-testid="studio-board" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <span style={{ fontSize: 14, fontWeight: 640 }}>{t("studio.board.title", { org })}</span>
      <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
        {BOARD_FILTERS.map((f) => (
          <button
            key={f}
            type="button"
            data-testid={`studio-board-filter-${f}`}
            aria-pressed={filter === f}
            onClick={() => (onFilter(f), setPage(0))}
            style={{ padding: "3px 10px", borderRadius: 999, border: `1px solid ${filter === f ? c.accent : c.border}`, background: "transparent", color: filter === f ? c.accent : c.textSecondary, fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}
          >
            {t(`studio.board.${f}`, { count: counts[f] })}
          </button>
        ))}
        <span style={{ flex: 1 }} />
        {compact ? null : (
          <input data-testid="studio-board-search" value={query} onChange={(e) => (setQuery(e.target.value), setPage(0))} placeholder={t("studio.board.search")} style={{ width: 180, padding: "4px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 12 }} />
        )}
        {!compact && pages > 1 ? (
          <span style={{ display: "flex", gap: 4, alignItems: "center", fontSize: 12, color: c.textSecondary }}>
            <button type="button" disabled={at === 0} onClick={() => setPage(at - 1)} aria-label={t("studio.board.prev")} style={{ border: `1px solid ${c.border}`, borderRadius: 6, background: "transparent", color: c.text, cursor: "pointer" }}>
              ‹
            </button>
            {at + 1}/{pages}
            <button type="button" disabled={at >= pages - 1} onClick={() => setPage(at + 1)} aria-label={t("studio.board.next")} style={{ border: `1px solid ${c.border}`, borderRadius: 6, background: "transparent", color: c.text, cursor: "pointer" }}>
              ›
            </button>
          </span>
        ) : null}
      </div>
      {tasks.length === 0 ? <span style={{ fontSize: 13, color: c.textSecondary }}>{t("studio.board.empty")}</span> : null}
      {/* At least about 150 px a card, never more than five a row. */}
      <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(max(150px, calc((100% - 40px) / 5)), 1fr))", gap: 10 }}>
        {tasks.map((x) => (
          <div key={x.id} data-testid="studio-task" style={{ padding: "10px 12px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, display: "flex", flexDirection: "column", gap: 6 }}>
            <div style={{ display: "flex", gap: 6, fontSize: 11.5, color: c.textSecondary }}>
              <span>{x.code}</span>
              <span style={{ flex: 1 }} />
              <span>{t(`studio.col.${x.column === "done" ? "done" : x.column === "doing" ? "doing" : "todo"}`)}</span>
            </div>
            <span style={{ fontSize: 13, fontWeight: 600, lineHeight: 1.4 }}>{x.title}</span>
            <div style={{ height: 4, borderRadius: 2, background: `color-mix(in srgb, ${c.text} 9%, transparent)` }}>
              <div style={{ width: `${x.progressPct}%`, height: "100%", borderRadius: 2, background: x.column === "done" ? c.running : c.accent }} />
            </div>
            <span style={{ fontSize: 11.5, color: c.textMuted }}>
              {x.ownerLabel} {x.evidence ? `· ${x.evidence}` : ""}
            </span>
          </div>
        ))}
      </div>
    </div>
  );
}

const isEmptyRound = (r: Record<StudioPart, PromiseSettledResult<unknown>>) => {
  const nodes = r.nodes.status === "fulfilled" ? docs((r.nodes.value as Doc | undefined)?.nodes) : null;
  const sessions = r.status.status === "fulfilled" ? docs((r.status.value as Doc | undefined)?.sessions) : null;
  return nodes !== null && sessions !== null && nodes.length === 0 && sessions.length === 0;
};

const firstSessionNetwork = (r: Record<StudioPart, PromiseSettledResult<unknown>>): string | null => {
  if (r.status.status !== "fulfilled") return null;
  for (const s of docs((r.status.value as Doc | undefined)?.sessions)) if (typeof s.network_id === "string" && s.network_id) return s.network_id;
  return null;
};

function OrgView({ members, options, onPick }: { members: StudioMember[]; options: { id: string; name: string; depth: number }[]; onPick(id: string): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const byDept = new Map<string | null, StudioMember[]>();
  for (const m of membersByGrade(members)) byDept.set(m.departmentId, [...(byDept.get(m.departmentId) ?? []), m]);
  const known = new Set(options.map((o) => o.id));
  const rest = membersByGrade(members).filter((m) => !m.departmentId || !known.has(m.departmentId));
  const row = (key: string, name: string, depth: number, list: StudioMember[]) => (
    <div key={key} data-testid="studio-org-row" style={{ paddingLeft: depth * 18, display: "flex", flexDirection: "column", gap: 6 }}>
      <span style={{ fontSize: 13.5, fontWeight: 640 }}>{name}</span>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
        {list.map((m) => (
          <button key={m.nodeId} type="button" onClick={() => onPick(m.nodeId)} style={{ padding: "3px 10px", borderRadius: 999, border: `1px solid ${c.border}`, background: c.card, color: stateHue(m.status), fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}>
            {m.displayName}
          </button>
        ))}
      </div>
    </div>
  );
  return (
    <div data-testid="studio-org-view" style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      {options.map((o) => row(o.id, o.name, o.depth, byDept.get(o.id) ?? []))}
      {rest.length ? row("__rest", t("studio.ungrouped"), 0, rest) : null}
    </div>
  );
}
