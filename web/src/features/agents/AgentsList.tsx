// The agents list: the agents tab's sidebar and home. Tabs, grouping,
// search, sections with the department tree, hidden conversations, the
// registered nodes without a session and the row menu.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { useTokenUsageIndex } from "#/hub/usage/usageIndexStore";
import { resolveSessionTokenUsage } from "#/hub/usage/usageIndex";
import { claimCodexQuotaDue, inspectCodexQuotaDue, parseAgyQuotaSnapshot } from "#/features/runtimeLogin/quota";
import { formatTokenUsageBadge } from "#/features/usage/usageWindow";
import { formatTokenCount } from "#/features/usage/numbers";
import type { HubConfig } from "#/hub/config";
import { ackAgentMessages, ackUserMessages } from "#/hub/messages";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { readStored, writeStored } from "#/platform/storage";
import { openChatWindow } from "#/platform/windows/chatWindow";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { clearManualUnread, hideConversation, markManualUnread, partitionHidden, pruneRevivedHidden, restoreConversation, rowBadgeWithManual } from "#/features/chat/flags/conversationFlags";
import { bindConversationFlags, updateConversationFlags } from "#/features/chat/flags/flagStore";
import { agentRowMenuItems, type RowMenuItemId } from "#/features/chat/flags/rowMenu";
import { useConversationFlags } from "#/features/chat/flags/useConversationFlags";
import { conversationEntries } from "#/features/chat/conversations/entries";
import { RowMenu } from "#/features/chat/conversations/RowMenu";
import { loadPins, savePins, subscribePins, withPinned } from "#/features/shell/pins";
import { notifyProfileKey, readNotifySettings, saveNotifySettings, subscribeNotifySettings } from "#/features/notify/settings";
import { currentAgentUnreadCounts, currentUnackedIdsForAgent, markAgentReadLocally, useUnread } from "#/features/unread/store";
import { useMachineAliases } from "#/features/nodePage/useMachineAliases";
import { AgentRowView } from "./AgentRowView";
import { GroupSheet, RowSheet } from "./AgentSheets";
import { useAppLayout } from "#/features/shell/layout";
import { COLLAPSED_KEY, descriptionFor, descriptionSummary, filterLabel, GROUP_BY_KEY, inTab, matchesFilter, readCollapsed, readGroupBy, readTab, TAB_KEY, tabCountText, type AgentTab, type ListFilter } from "./listModel";
import { rememberScroll, rememberSearch } from "./listMemory";
import { aliasInitials, loadPinyinInitials, onPinyinInitials } from "./pinyinInitials";
import { rowMachineChip } from "./machineChip";
import { registeredRows, REGISTERED_PAGE } from "./registered";
import { agentRows, type AgentRow } from "./rows";
import { forcedGrouping, rowMatchesQuery, type GroupBy } from "./search";
import { buildSections, onlineTone, treeHeaders, UNASSIGNED_DEPT } from "./sections";
import { SECTION_TITLE_KEYS } from "./texts";
import { useAgentsData } from "./useAgentsData";
import { codexRecheckDelayMs, nodeForRow, nodeIndexOf, rowAgyQuota, rowCodexQuota, rowQuotaBadges } from "./rowQuota";
import { useRecheckTick } from "#/features/runtimeLogin/useRecheckTick";

export interface AgentsListProps {
  cfg: HubConfig;
  selectedAlias?: string;
  // Sidebar mode beside a chat: a long press opens the node page.
  compact?: boolean;
  filter?: ListFilter;
  onOpenChat(alias: string): void;
  onOpenDetail(alias: string): void;
  // A quota badge pressed: the node page at its runtime sign-in.
  onOpenRuntimeLogin?(alias: string): void;
  onCreate?(): void;
  // The list found no agents in its scope.
  onEmpty?(empty: boolean): void;
}

const SEARCH_SHOWN_FROM = 10;
const TABS: AgentTab[] = ["all", "unread", "working", "local"];

const useInitialsVersion = () => useSyncExternalStore(onPinyinInitials, () => aliasInitials("张"), () => "");

function Chevron({ open }: { open: boolean }) {
  return (
    <svg width="11" height="11" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.6" strokeLinecap="round" strokeLinejoin="round" aria-hidden style={{ transform: open ? "rotate(90deg)" : "none", transition: "transform 120ms" }}>
      <path d="M9 5l7 7-7 7" />
    </svg>
  );
}

const NONE_MUTED: readonly string[] = [];

export function AgentsList(props: AgentsListProps) {
  const { cfg } = props;
  const { t } = useTranslation();
  const c = theme.colors;
  const data = useAgentsData(cfg);
  const unread = useUnread();
  const flags = useConversationFlags();
  useInitialsVersion();
  useEffect(() => bindConversationFlags({ profileId: cfg.profileId, serverUrl: cfg.serverUrl, username: cfg.username }), [cfg.profileId, cfg.serverUrl, cfg.username]);

  const [groupByStored, setGroupByStored] = useState<GroupBy>(() => readGroupBy(readStored(GROUP_BY_KEY)));
  const [tabStored, setTabStored] = useState<string | null>(() => readStored(TAB_KEY));
  const [collapsed, setCollapsed] = useState<Set<string>>(() => new Set(readCollapsed(readStored(COLLAPSED_KEY))));
  const [query, setQueryState] = useState(data.memory.search);
  const [searchFocused, setSearchFocused] = useState(false);
  const [notice, setNotice] = useState<string | null>(null);
  const [pins, setPins] = useState<string[]>(() => loadPins(cfg.profileId));
  // Pins also change from the chat's info panel and from other windows.
  useEffect(() => subscribePins(() => setPins(loadPins(cfg.profileId))), [cfg.profileId]);
  // Muting silences an agent's notifications; it lives with the notification
  // settings, which exist only inside the desktop shell.
  const canMute = isDesktopShell();
  const [notifySettings, setNotifySettings] = useState(() => (canMute ? readNotifySettings() : null));
  useEffect(() => (canMute ? subscribeNotifySettings(() => setNotifySettings(readNotifySettings())) : undefined), [canMute]);
  const muteKey = notifyProfileKey(cfg);
  const muted = notifySettings?.mutedByProfile[muteKey] ?? NONE_MUTED;
  const [menu, setMenu] = useState<{ row: AgentRow; hidden: boolean; x: number; y: number } | null>(null);
  const [hiddenOpen, setHiddenOpen] = useState(false);
  const [hiddenBar, setHiddenBar] = useState<string | null>(null);
  const [registeredOpen, setRegisteredOpen] = useState(true);
  const [registeredAll, setRegisteredAll] = useState(false);
  // The phone layout picks from bottom sheets and keeps section counts short.
  const narrow = useAppLayout() === "phone";
  const [groupSheet, setGroupSheet] = useState(false);

  const setQuery = (q: string) => {
    rememberSearch(data.scope, q);
    setQueryState(q);
  };
  const trimmedQuery = query.trim();
  const searching = trimmedQuery !== "";
  const groupBy = forcedGrouping(query) ?? groupByStored;
  const tab = readTab(tabStored, data.localTabShown);

  const rows = useMemo(() => agentRows(data.sessions, cfg.networkId ?? ""), [data.sessions, cfg.networkId]);
  const machineAliasOf = useMachineAliases(cfg, rows.map((r) => r.hostname));
  const nodeIndex = useMemo(() => nodeIndexOf(data.nodes), [data.nodes]);
  // One usage index read for every row, in each network the rows come from.
  const rowNetworks = useMemo(() => [...new Set(rows.map((r) => r.networkId).filter((n) => n && n !== cfg.networkId))], [rows, cfg.networkId]);
  const usageIndex = useTokenUsageIndex(cfg, true, rowNetworks);
  const codexQuotas = useMemo(() => rows.map((r) => {
    const node = nodeForRow(nodeIndex, r.nodeId, r.alias);
    return { row: r, quota: rowCodexQuota(r.raw, node, rowAgyQuota(r.raw, node)) };
  }), [rows, nodeIndex]);
  const [now, setNow] = useState(() => Date.now());
  // The badges are looked at again each minute while a window will reset, at
  // the next reset, and when the window comes back to the front.
  const recheckMs = codexRecheckDelayMs(codexQuotas.map((q) => q.quota), now);
  useRecheckTick(recheckMs, () => setNow(Date.now()), [now]);
  // A window past its reset: the node list is read again, once per node and due key.
  const { refreshNodes } = data;
  useEffect(() => {
    let ask = false;
    for (const { row, quota } of codexQuotas) {
      const due = inspectCodexQuotaDue(quota, now);
      if (due && row.nodeId && claimCodexQuotaDue(row.nodeId, due)) ask = true;
    }
    if (ask) refreshNodes();
  }, [codexQuotas, now, refreshNodes]);
  const counts = currentAgentUnreadCounts(unread);
  const entries = useMemo(
    () => conversationEntries({ sessions: data.sessions, networkId: cfg.networkId ?? "", counts, inbox: unread.serverBody?.messages ?? [], replies: unread.replyRows, chatLatest: unread.chatLatest }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- counts follow unread
    [data.sessions, cfg.networkId, unread],
  );
  const latestAt = useMemo(() => new Map(entries.map((e) => [e.alias, e.latestAt])), [entries]);
  useEffect(() => {
    updateConversationFlags((f) => pruneRevivedHidden(f, Object.fromEntries(latestAt)));
  }, [latestAt]);
  const unreadMap = useMemo(() => new Map(Object.entries(counts)), [counts]);
  const manual = useMemo(() => new Set(flags.manualUnread), [flags.manualUnread]);
  const isLocal = (r: AgentRow) => data.isLocal(r.nodeId, r.alias);

  const visibleRows = rows.filter((r) => matchesFilter(r, props.filter) && rowMatchesQuery(r, query, aliasInitials));
  const tabFacts = { selected: props.selectedAlias, unread: unreadMap, manualUnread: manual, isLocal };
  const tabRows = visibleRows.filter((r) => inTab(r, tab, tabFacts));
  const { visible, hidden } = partitionHidden(tabRows, flags, (r) => latestAt.get(r.alias) ?? 0, searching);
  const facts = { pinned: new Set(pins), latestAt, unread: unreadMap, newestUnreadAt: latestAt };
  const sections = buildSections(visible, facts, { groupBy, ...data.departments }, searching);
  const headers = groupBy === "department" && data.departments.hasDepartments ? treeHeaders(sections, searching ? new Set() : collapsed) : null;
  const registered = useMemo(() => registeredRows(data.nodes, data.sessions), [data.nodes, data.sessions]);
  const registeredMatches = registered.filter((r) => !searching || rowMatchesQuery(r, query, aliasInitials));

  const { onEmpty } = props;
  const empty = data.state === "loaded" && rows.length === 0;
  useEffect(() => onEmpty?.(empty), [empty, onEmpty]);

  const pickGroup = (next: GroupBy) => {
    const forced = forcedGrouping(query);
    if (forced && forced !== next) {
      setQuery("");
      setNotice(t("agents.groupCleared", { key: forced }));
    }
    setGroupByStored(next);
    writeStored(GROUP_BY_KEY, next);
  };
  const pickTab = (next: AgentTab) => {
    setTabStored(next);
    writeStored(TAB_KEY, next);
  };
  const toggleSection = (title: string) => {
    const next = new Set(collapsed);
    if (next.has(title)) next.delete(title);
    else next.add(title);
    setCollapsed(next);
    writeStored(COLLAPSED_KEY, JSON.stringify([...next]));
  };
  const closeMenu = useCallback(() => setMenu(null), []);

  const openRow = (r: AgentRow, wasHidden: boolean) => {
    if (wasHidden) void updateConversationFlags((f) => restoreConversation(f, r.alias));
    props.onOpenChat(r.alias);
  };

  const pick = (id: RowMenuItemId) => {
    if (!menu) return;
    const { row, hidden: wasHidden } = menu;
    setMenu(null);
    const counted = unreadMap.get(row.alias) ?? 0;
    switch (id) {
      case "read":
        if (counted > 0 || manual.has(row.alias)) {
          void updateConversationFlags((f) => clearManualUnread(f, row.alias));
          const ids = currentUnackedIdsForAgent(row.alias);
          markAgentReadLocally(row.alias);
          if (counted > 0) {
            void ackAgentMessages(cfg, row.alias).then(
              (r) => {
                if (!r.supported && ids.length > 0) void ackUserMessages(cfg, ids);
              },
              () => {},
            );
          }
        } else void updateConversationFlags((f) => markManualUnread(f, row.alias));
        return;
      case "mute": {
        const s = readNotifySettings();
        const list = s.mutedByProfile[muteKey] ?? [];
        const next = list.includes(row.alias) ? list.filter((a) => a !== row.alias) : [...list, row.alias];
        saveNotifySettings({ ...s, mutedByProfile: { ...s.mutedByProfile, [muteKey]: next } });
        return;
      }
      case "pin": {
        const next = pins.includes(row.alias) ? pins.filter((a) => a !== row.alias) : withPinned(pins, row.alias);
        setPins(next);
        savePins(cfg.profileId, next);
        return;
      }
      case "hide":
        if (wasHidden) void updateConversationFlags((f) => restoreConversation(f, row.alias));
        else {
          void updateConversationFlags((f) => hideConversation(f, row.alias, latestAt.get(row.alias) ?? 0));
          setHiddenBar(row.alias);
        }
        return;
      case "copyAlias":
        void navigator.clipboard?.writeText(row.alias).catch(() => {});
        return;
      case "openWindow":
        void openChatWindow(row.alias, cfg.profileId);
        return;
      case "detail":
        props.onOpenDetail(row.alias);
        return;
      default:
        return;
    }
  };

  const menuItems = (m: { row: AgentRow; hidden: boolean }) =>
    agentRowMenuItems({
      unread: (unreadMap.get(m.row.alias) ?? 0) > 0 || manual.has(m.row.alias),
      canPin: true,
      pinned: pins.includes(m.row.alias),
      canMute,
      muted: muted.includes(m.row.alias),
      canOpenWindow: isDesktopShell(),
      hidden: m.hidden,
    });

  const compactBadges = props.compact === true || narrow;
  const usageLabels = { title: t("agents.row.usageTitle"), cache: t("agents.row.usageCache") };
  const rowView = (r: AgentRow, wasHidden: boolean) => {
    const count = unreadMap.get(r.alias) ?? 0;
    const usage = resolveSessionTokenUsage(usageIndex, { networkId: r.networkId, nodeId: r.nodeId, alias: r.alias });
    const usageBadge = formatTokenUsageBadge(usage?.h24 ?? null, usage?.d7 ?? null, formatTokenCount, usageLabels, parseAgyQuotaSnapshot(r.raw.agy_quota) !== null);
    return (
      <AgentRowView
        key={r.alias}
        row={r}
        selected={r.alias === props.selectedAlias}
        pinned={pins.includes(r.alias)}
        muted={muted.includes(r.alias)}
        local={isLocal(r)}
        hidden={wasHidden}
        compact={props.compact === true}
        canPin
        description={descriptionSummary(descriptionFor(r, data.nodes))}
        machine={rowMachineChip(r.alias, machineAliasOf.get(r.hostname.trim()))}
        badge={rowBadgeWithManual(count > 0 ? { kind: "count", count } : null, manual.has(r.alias))}
        quotas={rowQuotaBadges(r.raw, nodeForRow(nodeIndex, r.nodeId, r.alias), now, compactBadges, t)}
        usage={usageBadge ? { text: usageBadge.compact, tooltip: usageBadge.tooltip } : null}
        onQuota={props.onOpenRuntimeLogin ? () => props.onOpenRuntimeLogin!(r.alias) : undefined}
        menuOpen={menu?.row.alias === r.alias}
        onOpen={() => openRow(r, wasHidden)}
        onMenu={(x, y) => setMenu({ row: r, hidden: wasHidden, x, y })}
        onDetail={() => props.onOpenDetail(r.alias)}
      />
    );
  };

  const total = rows.length;
  const headline = searching
    ? t("agents.matchCount", { matches: visibleRows.length, total }) + (registeredMatches.length > 0 ? t("agents.matchRegistered", { n: registeredMatches.length }) : "")
    : t("agents.count", { n: total }) + (groupBy === "status" ? t("agents.byStatus") : groupBy === "runtime" ? t("agents.byRuntime") : "");
  const searchShown = total > SEARCH_SHOWN_FROM || searchFocused || query !== "";
  const tabs = TABS.filter((k) => k !== "local" || data.localTabShown);
  const tabCount = (k: AgentTab) => (k === "all" ? 0 : k === "unread" ? visibleRows.filter((r) => inTab(r, "unread", { ...tabFacts, selected: undefined })).length : visibleRows.filter((r) => inTab(r, k, tabFacts)).length);
  const titleOf = (title: string) => (SECTION_TITLE_KEYS[title] ? t(SECTION_TITLE_KEYS[title]) : title);
  const registeredShown = searching || registeredAll ? registeredMatches : registeredMatches.slice(0, REGISTERED_PAGE);

  const body = () => {
    if (data.state === "loading") return <div data-testid="agents-loading" style={{ padding: 24, textAlign: "center", color: c.textMuted, fontSize: 13 }}>{t("agents.loading")}</div>;
    if (data.state === "failed" && rows.length === 0)
      return (
        <div data-testid="agents-failed" style={{ padding: "40px 24px", display: "flex", flexDirection: "column", alignItems: "center", gap: 8, textAlign: "center" }}>
          <span style={{ fontSize: 14, fontWeight: 600, color: c.text }}>{t("agents.failed.title")}</span>
          <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("agents.failed.hint")}</span>
          <button type="button" data-testid="agents-retry" onClick={data.retry} style={pillButton(c.accent)}>
            {t("agents.retry")}
          </button>
        </div>
      );
    if (total === 0)
      return (
        <div data-testid="agents-empty" style={{ padding: "40px 24px", display: "flex", flexDirection: "column", alignItems: "center", gap: 6, textAlign: "center" }}>
          <span style={{ fontSize: 13.5, fontWeight: 600, color: c.textSecondary }}>{t("agents.empty.title")}</span>
          <span style={{ fontSize: 12, color: c.textMuted }}>{t("agents.empty.hint")}</span>
        </div>
      );
    if (visible.length === 0 && hidden.length === 0) {
      const text = searching ? t("agents.empty.search", { q: trimmedQuery }) : props.filter ? t("agents.empty.filter", { label: filterLabel(props.filter) }) : t("agents.empty.tab");
      return (
        <div data-testid="agents-no-match" style={{ padding: "32px 24px", display: "flex", flexDirection: "column", alignItems: "center", gap: 10, textAlign: "center", color: c.textMuted, fontSize: 12.5 }}>
          {text}
          {!searching && (tab === "working" || tab === "local") ? (
            <button type="button" onClick={() => pickTab("all")} style={pillButton(c.accent)}>
              {t("agents.tab.backToAll")}
            </button>
          ) : null}
        </div>
      );
    }
    return null;
  };

  return (
    <div data-testid="agents-list" data-loaded={data.state === "loaded" ? "1" : "0"} data-failed={data.failed ? "1" : "0"} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", fontFamily: UI_FONT_FAMILY }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "16px 14px 6px 18px" }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          <h2 style={{ margin: 0, fontSize: 15, fontWeight: 650, color: c.text }}>{t("agents.title")}</h2>
          <div data-testid="agents-headline" style={{ fontSize: 11.5, color: c.textMuted, marginTop: 2 }}>
            {headline}
          </div>
        </div>
        {narrow ? (
          <button
            type="button"
            data-testid="agents-group-open"
            aria-label={t("agents.group.label")}
            onClick={() => setGroupSheet(true)}
            style={{ padding: "4px 9px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.card, color: c.textSecondary, fontFamily: "inherit", fontSize: 12, cursor: "pointer", whiteSpace: "nowrap" }}
          >
            {t(`agents.group.${groupBy}`)} ▾
          </button>
        ) : (
        <select
          aria-label={t("agents.group.label")}
          data-testid="agents-group-by"
          value={groupBy}
          onChange={(e) => pickGroup(readGroupBy(e.target.value))}
          style={{ padding: "3px 6px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.card, color: c.textSecondary, fontFamily: "inherit", fontSize: 12 }}
        >
          <option value="department">{t("agents.group.department")}</option>
          <option value="status">{t("agents.group.status")}</option>
          <option value="runtime">{t("agents.group.runtime")}</option>
        </select>
        )}
        {props.onCreate ? (
          <button
            type="button"
            data-testid="agents-create-node"
            aria-label={t("agents.create")}
            title={t("agents.create")}
            onClick={props.onCreate}
            style={{ width: 28, height: 28, borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, cursor: "pointer", display: "flex", alignItems: "center", justifyContent: "center" }}
          >
            <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round" aria-hidden>
              <path d="M12 5v14M5 12h14" />
            </svg>
          </button>
        ) : null}
      </div>
      {searchShown ? (
        <div style={{ padding: "4px 12px 4px" }}>
          <input
            data-testid="agents-search"
            type="search"
            value={query}
            placeholder={t("agents.search")}
            onFocus={() => {
              setSearchFocused(true);
              void loadPinyinInitials();
            }}
            onBlur={() => setSearchFocused(false)}
            onChange={(e) => setQuery(e.target.value)}
            style={{ width: "100%", boxSizing: "border-box", padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: "inherit", fontSize: 13, outline: "none" }}
          />
        </div>
      ) : null}
      <div role="tablist" data-testid="conversation-tabs" style={{ display: "flex", gap: 4, padding: "6px 12px 6px" }}>
        {tabs.map((k) => {
          const active = k === tab;
          const n = tabCountText(tabCount(k));
          return (
            <button
              key={k}
              type="button"
              role="tab"
              data-testid={`agents-tab-${k}`}
              aria-selected={active}
              onClick={() => pickTab(k)}
              style={{
                padding: "4px 10px",
                borderRadius: 999,
                border: "none",
                cursor: "pointer",
                fontFamily: "inherit",
                fontSize: 12.5,
                fontWeight: active ? 650 : 500,
                color: active ? c.accent : c.textSecondary,
                background: active ? `color-mix(in srgb, ${c.accent} 13%, transparent)` : "transparent",
              }}
            >
              {t(`agents.tab.${k}`)}
              {n ? <span style={{ marginLeft: 4, fontSize: 11, opacity: 0.8 }}>{n}</span> : null}
            </button>
          );
        })}
      </div>
      {notice ? (
        <div role="status" data-testid="agents-notice" style={{ margin: "0 12px 6px", padding: "6px 10px", borderRadius: 8, fontSize: 12, color: c.textSecondary, background: `color-mix(in srgb, ${c.accent} 8%, transparent)` }} onClick={() => setNotice(null)}>
          {notice}
        </div>
      ) : null}
      {data.failed && rows.length > 0 ? (
        <div role="status" data-testid="agents-stale" style={{ margin: "0 12px 6px", padding: "6px 10px", borderRadius: 8, fontSize: 12, color: c.blocked, background: `color-mix(in srgb, ${c.blocked} 10%, transparent)` }}>
          {t("agents.failedBanner")}
        </div>
      ) : null}
      <div role="listbox" aria-label={t("agents.title")} style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "2px 8px 14px" }} onScroll={(e) => rememberScroll(data.scope, e.currentTarget.scrollTop)}>
        {body()}
        {sections.map((s, i) => {
          const h = headers?.[i];
          if (h?.hidden) return null;
          const foldable = s.kind !== "new" && !searching;
          const open = !foldable || !collapsed.has(s.title);
          const department = groupBy === "department" && data.departments.hasDepartments && s.kind === "group" && s.title !== UNASSIGNED_DEPT;
          const tone = onlineTone(s.online, s.rows.length);
          const countText = department ? t(narrow ? "agents.section.onlineNarrow" : "agents.section.online", { online: s.online, total: s.rows.length }) : t("agents.section.count", { n: s.rows.length });
          const unreadCount = h ? h.unread : s.unread;
          return (
            <section key={`${s.kind}:${s.title}`} data-testid="agents-section" data-title={s.title} style={{ marginTop: i === 0 ? 2 : 8, paddingLeft: (h?.indent ?? 0) * 12, borderLeft: h && h.guides > 0 ? `1px solid ${c.border}` : undefined, marginLeft: h && h.guides > 0 ? 6 : 0 }}>
              <button
                type="button"
                disabled={!foldable}
                aria-expanded={foldable ? open : undefined}
                aria-label={unreadCount > 0 ? `${titleOf(s.title)}，${t("agents.section.spoken", { n: unreadCount, count: countText })}` : `${titleOf(s.title)}，${countText}`}
                onClick={() => toggleSection(s.title)}
                style={{ width: "100%", display: "flex", alignItems: "center", gap: 6, padding: "6px 8px 4px", border: "none", background: "transparent", cursor: foldable ? "pointer" : "default", fontFamily: "inherit", color: c.textSecondary, textAlign: "left" }}
              >
                {foldable ? <Chevron open={open} /> : null}
                <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontSize: 12, fontWeight: 650, letterSpacing: 0.2 }}>
                  {h?.prefix ? <span style={{ color: c.textMuted, fontWeight: 500 }}>{h.prefix} › </span> : null}
                  {titleOf(h ? h.name : s.title)}
                </span>
                {unreadCount > 0 ? <span style={{ fontSize: 11, fontWeight: 600, color: c.failed }}>{t(narrow ? "agents.section.unreadNarrow" : "agents.section.unread", { n: unreadCount })}</span> : null}
                <span data-tone={department ? tone : undefined} style={{ fontSize: 11, color: department ? (tone === "full" ? c.running : tone === "partial" ? c.blocked : c.textMuted) : c.textMuted }}>
                  {countText}
                </span>
              </button>
              {open ? <div style={{ display: "flex", flexDirection: "column", gap: 1 }}>{s.rows.map((r) => rowView(r, false))}</div> : null}
            </section>
          );
        })}
        {hidden.length > 0 ? (
          <section data-testid="agents-hidden" style={{ marginTop: 10, borderTop: `1px solid ${c.border}` }}>
            <button type="button" aria-expanded={hiddenOpen} onClick={() => setHiddenOpen((v) => !v)} style={{ display: "flex", alignItems: "center", gap: 6, width: "100%", padding: "8px 8px 4px", border: "none", background: "transparent", color: c.textSecondary, fontFamily: "inherit", fontSize: 12, fontWeight: 600, cursor: "pointer" }}>
              <Chevron open={hiddenOpen} />
              <span style={{ flex: 1, textAlign: "left" }}>{t("agents.hidden")}</span>
              <span style={{ fontSize: 11, color: c.textMuted }}>{t("agents.section.count", { n: hidden.length })}</span>
            </button>
            {hiddenOpen ? hidden.map((r) => rowView(r, true)) : null}
          </section>
        ) : null}
        {registeredMatches.length > 0 && tab === "all" ? (
          <section data-testid="agents-registered" style={{ marginTop: 10, borderTop: `1px solid ${c.border}` }}>
            <button
              type="button"
              disabled={searching}
              aria-expanded={registeredOpen || searching}
              aria-label={t(registeredOpen || searching ? "agents.registered.spokenOpen" : "agents.registered.spokenFolded", { n: registeredMatches.length })}
              onClick={() => setRegisteredOpen((v) => !v)}
              style={{ display: "flex", alignItems: "center", gap: 6, width: "100%", padding: "8px 8px 4px", border: "none", background: "transparent", color: c.textSecondary, fontFamily: "inherit", fontSize: 12, fontWeight: 600, cursor: searching ? "default" : "pointer" }}
            >
              {!searching ? <Chevron open={registeredOpen} /> : null}
              <span style={{ flex: 1, textAlign: "left" }}>{t("agents.registered")}</span>
              <span style={{ fontSize: 11, color: c.textMuted }}>{t("agents.section.count", { n: registeredMatches.length })}</span>
            </button>
            {registeredOpen || searching ? (
              <>
                {registeredShown.map((r) => (
                  <div key={`${r.networkId}|${r.nodeId}`} data-testid="agents-registered-row" style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 10px", color: c.textMuted, fontSize: 12.5 }}>
                    <span style={{ flex: "0 1 auto", minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", color: c.textSecondary, fontWeight: 550 }}>{r.alias}</span>
                    <span style={{ fontSize: 10.5, padding: "0 5px", borderRadius: 5, background: `color-mix(in srgb, ${c.text} 7%, transparent)` }}>{t("agents.registered.readOnly")}</span>
                    <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontSize: 11.5 }}>{t(r.unconfirmed ? "agents.registered.unconfirmed" : "agents.registered.noSession")}</span>
                  </div>
                ))}
                {!searching && !registeredAll && registeredMatches.length > REGISTERED_PAGE ? (
                  <button type="button" onClick={() => setRegisteredAll(true)} style={{ margin: "4px 10px", padding: 0, border: "none", background: "transparent", color: c.accent, fontFamily: "inherit", fontSize: 12, cursor: "pointer" }}>
                    {t("agents.registered.showRest", { n: registeredMatches.length - REGISTERED_PAGE })}
                  </button>
                ) : null}
              </>
            ) : null}
          </section>
        ) : null}
      </div>
      {hiddenBar ? (
        <div role="status" data-testid="agents-hidden-bar" style={{ display: "flex", alignItems: "center", gap: 10, margin: "0 10px 10px", padding: "8px 12px", borderRadius: 10, background: c.text, color: c.bg, fontSize: 12.5 }}>
          <span style={{ flex: 1 }}>{t("agents.hiddenBar", { alias: hiddenBar })}</span>
          <button
            type="button"
            onClick={() => {
              const alias = hiddenBar;
              setHiddenBar(null);
              void updateConversationFlags((f) => restoreConversation(f, alias));
            }}
            style={{ border: "none", background: "transparent", color: c.bg, fontFamily: "inherit", fontWeight: 650, cursor: "pointer" }}
          >
            {t("agents.undo")}
          </button>
        </div>
      ) : null}
      {menu ? (
        narrow ? (
          <RowSheet alias={menu.row.alias} items={menuItems(menu)} onPick={pick} onClose={closeMenu} />
        ) : (
          <RowMenu items={menuItems(menu)} x={menu.x} y={menu.y} onPick={pick} onClose={closeMenu} />
        )
      ) : null}
      {groupSheet ? (
        <GroupSheet
          current={groupBy}
          onPick={(g) => {
            setGroupSheet(false);
            pickGroup(g);
          }}
          onClose={() => setGroupSheet(false)}
        />
      ) : null}
    </div>
  );
}

function pillButton(colour: string) {
  return { marginTop: 6, padding: "6px 16px", borderRadius: 999, border: "none", background: colour, color: "#ffffff", fontFamily: "inherit", fontSize: 12.5, fontWeight: 600, cursor: "pointer" } as const;
}
