// The Tasks screen: the board of the active Hub network, loaded from the
// remembered snapshot first, then kept in step with the Hub by the poll and
// by other windows' change notices.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { screenCaches } from "#/hub/caches/screenCaches";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { guidedSetupTranslations } from "#/i18n/tables/guidedSetup";
import { registerTranslations, t } from "#/i18n/translate";
import {
  createRequirementOnHub,
  listRequirementChanges,
  listRequirementsFull,
  moveRequirementOnHub,
  probeAgentOwnerSupport,
  setRequirementArchivedOnHub,
  updateRequirementOnHub,
} from "#/hub/requirements/client";
import { legacyKey, migrateLocalRequirements, type MigrationLocks, readLegacyTasks, underMigrationLock, writeLegacyTasks } from "#/hub/requirements/legacy";
import { listProjects } from "#/hub/requirements/projects";
import type { Task } from "#/hub/requirements/rows";
import { COLUMNS, type Column } from "#/hub/requirements/values/column";
import { theme } from "#/platform/appearance/theme";
import { changeConcernsMe, emitTaskChanged, listenTaskChanged } from "#/platform/windows/taskWindow";
import { shellWindowHost } from "#/platform/windows/windowHost";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useEscapeLayer } from "#/ui/escapeLayers";
import { BulkBar, type BulkState } from "./board/BulkBar";
import type { RequirementPatch } from "#/hub/requirements/patch";
import { openTaskWindow } from "#/platform/windows/taskWindow";
import { ActivityFeed } from "./activity/ActivityFeed";
import { NewTaskForm } from "./detail/NewTaskForm";
import { cellPatch } from "./views/list/cellPatch";
import { detailAsPage, DRAWER_TWO_COLUMNS } from "./detail/rules";
import { TaskDetail } from "./detail/TaskDetail";
import { TaskDrawer } from "./detail/TaskDrawer";
import { dt } from "./detail/texts";
import { BulkPeopleActions } from "./pickers/BulkPeopleActions";
import { PeoplePicker } from "./pickers/PeoplePicker";
import { useBoardPeople } from "./pickers/useBoardPeople";
import { useAppLayout } from "#/features/shell/layout";
import { hubExtras, searchSetKey, useHubSearch } from "./board/hubSearch";
import { QuickMenu } from "./board/QuickMenu";
import { UNDO_MS } from "./board/quickMenu";
import { ProjectBanner } from "./side/ProjectBanner";
import { draftProject, supportsProjectDocs } from "./side/projectRules";
import { KanbanBoard } from "./board/KanbanBoard";
import { SearchField } from "./board/SearchField";
import { NO_SELECTION, pruneSelection, runBulk, selectionClick, type Selection } from "./board/selection";
import { taskBoard, taskScopeKey, useTaskBoard } from "./store/boardStore";
import { taskBoardSource } from "./unread/boardSource";
import { useTaskBadgeScreen } from "./unread/taskBadge";
import { abandonedShown, taskFilter } from "./store/filter";
import { BOARD_REFRESH_MS } from "./store/readPlan";
import { matchTask, searchTerms, typoSuggestion } from "./store/search";
import { columnsOf } from "./store/sort";
import { BoardSync } from "./store/sync";
import { BoardWrites } from "./store/writes";
import { COLUMN_TEXT, renderMsg, taskText, type Msg } from "./texts";
import { DispatchLog } from "./dispatch/DispatchLog";
import { TaskViewBody } from "./views/TaskViewBody";
import { isViewSection, ViewSwitcher } from "./views/ViewSwitcher";

const NOTICE_MS = 4000;
const BULK_DONE_MS = 2500;
const IDLE_BULK: BulkState = { running: null, failed: 0, lastColumn: null };

const clock = () => Date.now();

// The guide's entry sits in this screen's header; the guide itself loads on demand.
registerTranslations(guidedSetupTranslations);

function createBoardEngine(cfg: HubConfig, scope: string) {
  {
    const profileId = cfg.profileId;
    const networkId = cfg.networkId ?? "";
    const sync = new BoardSync(cfg, scope, {
      store: taskBoard,
      client: { listRequirementsFull, listRequirementChanges, listProjects, probeAgentOwnerSupport },
      snapshot: {
        recall: async () => (profileId ? screenCaches.recallBoard(profileId, networkId) : null),
        remember: (snap) => {
          if (profileId) void screenCaches.rememberBoard(profileId, snap);
        },
      },
      now: clock,
      beforeFullRead: async () => {
        const key = legacyKey(cfg);
        if (!readLegacyTasks(key).length) return;
        const io = { read: () => readLegacyTasks(key), write: (tasks: Task[]) => writeLegacyTasks(key, tasks) };
        const locks = (navigator as { locks?: MigrationLocks }).locks ?? null;
        let migrated = 0;
        await underMigrationLock(key, () => migrateLocalRequirements(cfg, io, createRequirementOnHub).then((r) => void (migrated = r.migrated)), { locks, windowLabel: shellWindowHost.ownLabel() });
        // A window that left the migration to this one read the board before
        // these tasks existed: tell it to read again.
        if (migrated > 0) void emitTaskChanged({ serverUrl: cfg.serverUrl, profileId: cfg.profileId, networkId: cfg.networkId });
      },
    });
    const writes = new BoardWrites(cfg, scope, {
      store: taskBoard,
      client: { moveRequirementOnHub, createRequirementOnHub, updateRequirementOnHub, setRequirementArchivedOnHub },
      changed: () => void emitTaskChanged({ serverUrl: cfg.serverUrl, profileId: cfg.profileId, networkId: cfg.networkId }),
    });
    return { sync, writes };
  }
}

// The scope key names every field of the account the engine uses.
// eslint-disable-next-line react-hooks/exhaustive-deps
const useBoardEngine = (cfg: HubConfig, scope: string) => useMemo(() => createBoardEngine(cfg, scope), [scope]);

function Chip({ on, label, testId, onPress }: { on: boolean; label: string; testId: string; onPress(): void }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid={testId}
      aria-pressed={on}
      onClick={onPress}
      style={{
        padding: "5px 11px",
        borderRadius: 999,
        border: `1px solid ${on ? c.accent : c.border}`,
        background: on ? `${c.accent}14` : c.card,
        color: on ? c.accent : c.textSecondary,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 12,
        cursor: "pointer",
      }}
    >
      {label}
    </button>
  );
}

export function TasksScreen({ cfg, onOpenChat, onOpenGuide }: { cfg: HubConfig; onOpenChat?(alias: string): void; onOpenGuide?(): void }) {
  const c = theme.colors;
  const layout = useAppLayout();
  const scope = taskScopeKey(cfg);
  useLayoutEffect(() => taskBoard.enterScope(scope), [scope]);
  useTaskBadgeScreen(taskBoardSource);
  const engine = useBoardEngine(cfg, scope);
  const state = useTaskBoard((s) => s);
  const [retry, setRetry] = useState(0);
  // A new key gives the search field the store's query again.
  const [fieldKey, setFieldKey] = useState(0);
  const [openId, setOpenId] = useState<string | null>(null);
  const [newTaskOpen, setNewTaskOpen] = useState(false);
  const boardRow = useRef<HTMLDivElement>(null);
  const [boardWidth, setBoardWidth] = useState(0);
  useLayoutEffect(() => {
    const el = boardRow.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const seen = new ResizeObserver(([entry]) => setBoardWidth(entry.contentRect.width));
    seen.observe(el);
    return () => seen.disconnect();
  }, []);
  useBoardPeople(cfg, scope);
  const lastBulkPatch = useRef<RequirementPatch | null>(null);
  const [quickPeople, setQuickPeople] = useState<{ task: Task; field: "owner" | "participants" } | null>(null);
  const dragging = useRef(false);
  const [selection, setSelection] = useState<Selection>(NO_SELECTION);
  const [bulk, setBulk] = useState<BulkState>(IDLE_BULK);
  const [now, setNow] = useState(() => new Date());
  const [quick, setQuick] = useState<{ task: Task; x: number; y: number } | null>(null);
  // The last quick change, undoable for UNDO_MS.
  const [undo, setUndo] = useState<{ text: Msg; run(): void } | null>(null);

  useEffect(() => {
    void engine.sync.load();
  }, [engine, retry]);

  usePoll(
    async () => {
      setNow(new Date());
      await engine.sync.refresh({ dragging: dragging.current });
    },
    BOARD_REFRESH_MS,
    [engine],
  );

  useEffect(
    () =>
      listenTaskChanged((notice) => {
        const me = { label: shellWindowHost.ownLabel(), serverUrl: cfg.serverUrl, profileId: cfg.profileId, networkId: cfg.networkId };
        if (changeConcernsMe(notice, me)) engine.sync.refresh({ forced: true, dragging: dragging.current }).catch(() => {});
      }),
    [engine, cfg.serverUrl, cfg.profileId, cfg.networkId],
  );

  useEffect(() => {
    if (!state.notice) return;
    const timer = setTimeout(() => taskBoard.patch(scope, { notice: null }), NOTICE_MS);
    return () => clearTimeout(timer);
  }, [state.notice, scope]);

  useEffect(() => {
    if (!undo) return;
    const timer = setTimeout(() => setUndo(null), UNDO_MS);
    return () => clearTimeout(timer);
  }, [undo]);
  const onQuickMenu = useCallback((task: Task, x: number, y: number) => setQuick({ task, x, y }), []);
  const closeQuick = useCallback(() => setQuick(null), []);
  const quickMove = async (task: Task, to: Column) => {
    const from = task.column;
    if (!(await engine.writes.move(task.id, to))) return;
    setUndo({ text: { text: "已移到「{v0}」", params: { v0: { text: COLUMN_TEXT[to] } } }, run: () => void engine.writes.move(task.id, from) });
  };
  const quickArchive = async (task: Task) => {
    if (!(await engine.writes.archive(task.id))) return;
    setUndo({ text: { text: "已归档「{v0}」", params: { v0: task.name } }, run: () => void engine.writes.restore(task) });
  };

  const onDragging = useCallback((on: boolean) => {
    dragging.current = on;
  }, []);
  const onMove = useCallback((task: Task, column: Column) => void engine.writes.move(task.id, column), [engine]);
  const onAdd = useCallback(
    (column: Column, name: string) =>
      void engine.writes.create({ name, priority: "normal", due: "", column, projectId: draftProject(taskBoard.get().filter.project, taskBoard.get().projects) }),
    [engine],
  );

  const ours = state.scope === scope;
  const filter = state.filter;
  const q = state.search.q;
  const terms = useMemo(() => searchTerms(q), [q]);
  const onSearch = useCallback((next: string) => taskBoard.setSearch(scope, { q: next }), [scope]);
  const found = useMemo(() => {
    if (!q.trim()) return null;
    const projectName = (id: string) => state.projects?.find((p) => p.id === id)?.name ?? "";
    return new Set(state.items.filter((t) => matchTask(t, q, { personName: (_kind, id) => id, projectName })).map((t) => t.id));
  }, [q, state.items, state.projects]);
  const searchedSet = useMemo(() => searchSetKey(state.items), [state.items]);
  const hubSearch = useHubSearch(cfg, q, state.capabilities.includes("search"), state.search.archived, searchedSet);
  const extras = useMemo(() => (found ? hubExtras(state.items, found, hubSearch.rows) : []), [found, state.items, hubSearch.rows]);
  const shownColumns = useMemo(() => {
    const pass = taskFilter(filter, { now, projects: state.projects });
    const extraIds = new Set(extras.map((t) => t.id));
    const local = state.items.filter((t) => !extraIds.has(t.id) && !t.archived && pass(t) && (!found || found.has(t.id)));
    const by = columnsOf([...local, ...extras.filter((t) => (state.search.archived || !t.archived) && pass(t))]);
    return COLUMNS.filter((col) => (filter.statuses.length ? filter.statuses.includes(col) : col !== "abandoned" || abandonedShown(filter))).map((column) => ({
      column,
      tasks: by[column],
    }));
  }, [state.items, state.projects, state.search.archived, filter, now, found, extras]);
  const shownCount = shownColumns.reduce((n, col) => n + col.tasks.length, 0);
  const order = useMemo(() => shownColumns.flatMap((col) => col.tasks.map((t) => t.id)), [shownColumns]);
  const shownSelection = useMemo(() => pruneSelection(selection, new Set(state.items.map((t) => t.id))), [selection, state.items]);

  const onOpen = useCallback(
    (task: Task, e: MouseEvent<HTMLDivElement> | null) => {
      const toggle = !!e && (e.ctrlKey || e.metaKey);
      const range = !!e && e.shiftKey;
      if (toggle || range) setSelection((s) => selectionClick(s, task.id, order, { toggle, range }));
      else setOpenId(task.id);
    },
    [order],
  );

  const bulkColumn = async (column: Column, ids: readonly string[]) => {
    lastBulkPatch.current = null;
    setBulk({ running: { done: 0, total: ids.length }, failed: 0, lastColumn: column });
    const result = await runBulk(
      ids,
      async (id) => taskBoard.get().items.find((t) => t.id === id)?.column === column || engine.writes.move(id, column),
      (done, total) => setBulk((b) => ({ ...b, running: { done, total } })),
    );
    setBulk({ running: null, failed: result.failed.length, lastColumn: column });
    taskBoard.patch(scope, { notice: { text: "已修改 {n} 个任务", params: { n: result.done } } });
    setSelection({ ids: new Set(result.failed), anchor: null });
  };

  // Owner, agent or project for every selected task, one at a time.
  const bulkPatch = async (patch: RequirementPatch, ids: readonly string[]) => {
    lastBulkPatch.current = patch;
    setBulk({ running: { done: 0, total: ids.length }, failed: 0, lastColumn: null });
    const result = await runBulk(
      ids,
      async (id) => (await engine.writes.patch(id, patch)).ok,
      (done, total) => setBulk((b) => ({ ...b, running: { done, total } })),
    );
    setBulk({ running: null, failed: result.failed.length, lastColumn: null });
    taskBoard.patch(scope, { notice: { text: "已修改 {n} 个任务", params: { n: result.done } } });
    setSelection({ ids: new Set(result.failed), anchor: null });
  };

  const clearSelection = useCallback(() => {
    setSelection(NO_SELECTION);
    setBulk(IDLE_BULK);
  }, []);
  useEscapeLayer(shownSelection.ids.size && !openId ? clearSelection : null);
  const closeDetail = useCallback(() => setOpenId(null), []);
  useEscapeLayer(openId ? closeDetail : null);

  useEffect(() => {
    if (bulk.running || bulk.failed || (!bulk.lastColumn && !lastBulkPatch.current)) return;
    const timer = setTimeout(() => setBulk(IDLE_BULK), BULK_DONE_MS);
    return () => clearTimeout(timer);
  }, [bulk]);
  const suggestion = found && !shownCount ? typoSuggestion(q, state.items) : null;
  const bannerProject = supportsProjectDocs(state.projects) ? (state.projects?.find((p) => p.id === filter.project && !p.archived) ?? null) : null;
  const abandonedCount = state.items.filter((t) => !t.archived && t.column === "abandoned").length;
  const hideDone = filter.statuses.length === 2 && filter.statuses.includes("pool") && filter.statuses.includes("doing");
  const setFilter = (next: Partial<typeof filter>) => taskBoard.patch(scope, { filter: { ...filter, ...next } });
  const view = isViewSection(state.section) ? state.section : "board";
  // The dispatch log is a section of the phone layout only.
  const phone = layout === "phone";
  const asPage = detailAsPage({ phone, finePointer: typeof matchMedia === "function" && matchMedia("(pointer: fine)").matches, boardWidth });
  const pageOpen = asPage && !!openId && ours;
  const byId = new Map(shownColumns.flatMap((col) => col.tasks.map((t) => [t.id, t] as const)));

  let body;
  if (phone && state.section === "dispatch") {
    body = <DispatchLog cfg={cfg} onOpenChat={onOpenChat} />;
  } else if (!ours || (state.status === "loading" && !state.items.length)) {
    body = (
      <div data-testid="task-board-loading" style={{ padding: 40, textAlign: "center", color: c.textMuted, fontSize: 13 }}>
        {taskText("正在读取任务…")}
      </div>
    );
  } else if (state.status === "unsupported" || (state.status === "error" && !state.items.length)) {
    body = (
      <div data-testid={`task-board-${state.status}`} role="alert" style={{ margin: "60px auto", maxWidth: 420, textAlign: "center", color: c.textSecondary, fontSize: 13, lineHeight: "20px" }}>
        <div>{state.error ? renderMsg(state.error) : taskText("需求池打不开")}</div>
        {state.status === "error" ? (
          <button
            type="button"
            data-testid="task-board-retry"
            onClick={() => setRetry((n) => n + 1)}
            style={{ marginTop: 14, padding: "7px 16px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, cursor: "pointer" }}
          >
            {taskText("重试")}
          </button>
        ) : null}
      </div>
    );
  } else if (view !== "board") {
    body = (
      <TaskViewBody
        view={view}
        cfg={cfg}
        tasks={order.map((id) => byId.get(id)!).filter(Boolean)}
        allTasks={state.items}
        now={now}
        projects={state.projects}
        people={state.people}
        capabilities={state.capabilities}
        truncated={state.truncated}
        projectFilter={filter.project || null}
        onOpen={(task) => setOpenId(task.id)}
        onDue={(task, due) => engine.writes.edit(task.id, { name: task.name, priority: task.priority, due })}
        onCell={(task, change) => {
          if (change.field === "status") return engine.writes.move(task.id, change.value);
          const draft = { name: task.name, priority: task.priority, due: task.due };
          if (change.field === "title") return engine.writes.edit(task.id, { ...draft, name: change.value });
          if (change.field === "due") return engine.writes.edit(task.id, { ...draft, due: change.value });
          if (change.field === "priority") return engine.writes.setPriority(task.id, change.value);
          if (change.field === "project") return engine.writes.edit(task.id, { ...draft, projectId: change.value });
          return cellPatch(engine.writes, task, change, (banner) => taskBoard.patch(scope, { banner }));
        }}
        meId={state.meId}
        networkId={cfg.networkId}
        twoRoles={state.twoRoles}
        phone={phone}
        onTagCell={(tag, status) => {
          setFilter({ tag: tag ?? "", untagged: tag === null, tagDescendants: [], statuses: [status], showAbandoned: status === "abandoned" });
          taskBoard.patch(scope, { section: "list" });
        }}
      />
    );
  } else {
    body = (
      <KanbanBoard
        columns={shownColumns}
        capabilities={state.capabilities}
        now={now}
        cardErrors={state.cardErrors}
        moving={state.moving}
        hiddenAbandoned={abandonedShown(filter) ? 0 : abandonedCount}
        terms={terms}
        selected={shownSelection.ids}
        onShowAbandoned={() => setFilter({ showAbandoned: true })}
        onMove={onMove}
        onAdd={onAdd}
        onOpen={onOpen}
        onDragging={onDragging}
        onQuickMenu={onQuickMenu}
      />
    );
  }

  return (
    <div data-testid="tasks-screen" data-state={ours ? state.status : "loading"} style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", padding: "16px 20px 0", fontFamily: UI_FONT_FAMILY, color: c.text, background: c.card }}>
      {/* An open page takes the whole screen: the board's header comes back with the board. */}
      <div style={{ display: pageOpen ? "none" : "flex", alignItems: "center", gap: 10, flexWrap: "wrap", marginBottom: 12 }}>
        <h1 style={{ margin: 0, fontSize: 18, fontWeight: 600 }}>{state.section === "activity" ? dt("act.title") : phone && state.section === "dispatch" ? taskText("派发记录") : taskText("看板")}</h1>
        <ViewSwitcher value={state.section === "activity" ? null : phone && state.section === "dispatch" ? "dispatch" : view} phone={phone} onChange={(section) => taskBoard.patch(scope, { section })} />
        <Chip on={state.section === "activity"} label={dt("act.title")} testId="task-section-activity" onPress={() => taskBoard.patch(scope, { section: state.section === "activity" ? "board" : "activity" })} />
        {ours && state.status === "ready" ? <Chip on={newTaskOpen} label={dt("new.open")} testId="task-new-open" onPress={() => setNewTaskOpen(true)} /> : null}
        {ours && state.status === "ready" && onOpenGuide ? <Chip on={false} label={t("setup.open")} testId="task-guide-open" onPress={onOpenGuide} /> : null}
        <div style={{ display: "flex", gap: 6, marginLeft: 8, flexWrap: "wrap" }}>
          <Chip on={hideDone} label={taskText("隐藏已完成")} testId="task-filter-hide-done" onPress={() => setFilter({ statuses: hideDone ? [] : ["pool", "doing"] })} />
          {state.meId ? (
            <>
              <Chip on={filter.owners.length === 1 && filter.owners[0] === `user:${state.meId}`} label={taskText("我负责")} testId="task-filter-mine" onPress={() => setFilter({ owners: filter.owners.length === 1 && filter.owners[0] === `user:${state.meId}` ? [] : [`user:${state.meId}`], participant: "" })} />
              {state.twoRoles || state.items.some((t) => t.participants?.length) ? (
                <Chip on={filter.participant === `user:${state.meId}`} label={taskText("我参与")} testId="task-filter-participating" onPress={() => setFilter({ participant: filter.participant === `user:${state.meId}` ? "" : `user:${state.meId}`, owners: [] })} />
              ) : null}
            </>
          ) : null}
          <Chip on={filter.overdue} label={taskText("已逾期")} testId="task-filter-overdue" onPress={() => setFilter({ overdue: !filter.overdue })} />
          {abandonedCount > 0 || filter.showAbandoned ? (
            <Chip
              on={filter.showAbandoned}
              label={filter.showAbandoned ? taskText("隐藏已废弃") : taskText("显示已废弃（{n}）", { n: abandonedCount })}
              testId="task-filter-abandoned"
              onPress={() => setFilter({ showAbandoned: !filter.showAbandoned })}
            />
          ) : null}
        </div>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <SearchField key={fieldKey} value={q} onChange={onSearch} />
          {found ? (
            <span data-testid="task-search-count" role="status" style={{ fontSize: 12, color: c.textSecondary }}>
              {shownCount ? taskText("找到 {n} 个", { n: shownCount }) : taskText("没有找到包含 “{q}” 的任务", { q: q.trim() })}
            </span>
          ) : null}
          {found && hubSearch.status === "searching" ? (
            <span data-testid="task-hub-searching" style={{ fontSize: 12, color: c.textMuted }}>
              {taskText("正在搜索任务…")}
            </span>
          ) : null}
          {found && hubSearch.status === "error" ? (
            <span data-testid="task-hub-search-error" role="alert" style={{ display: "inline-flex", gap: 6, fontSize: 12, color: c.failed }}>
              {taskText("暂时无法从 Hub 读取结果")}
              <button type="button" data-testid="task-hub-search-retry" onClick={hubSearch.retry} style={{ border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer", padding: 0 }}>
                {taskText("重试")}
              </button>
            </span>
          ) : null}
          {found && hubSearch.more && hubSearch.status === "done" ? (
            <button type="button" data-testid="task-hub-search-more" onClick={hubSearch.loadMore} style={{ border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer", padding: 0 }}>
              {taskText("加载更多")}
            </button>
          ) : null}
          {found && state.truncated && !state.capabilities.includes("search") ? (
            <span data-testid="task-search-truncated" style={{ fontSize: 12, color: c.textMuted }}>
              {taskText("只搜了最近的 500 个任务(这个 Hub 版本不支持在 Hub 上搜更早的)")}
            </span>
          ) : null}
          {suggestion ? (
            <button type="button" data-testid="task-search-suggestion" onClick={() => {
                onSearch(suggestion);
                setFieldKey((k) => k + 1);
              }} style={{ border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" }}>
              {taskText("试试 “{q}”", { q: suggestion })}
            </button>
          ) : null}
        </div>
        {undo ? (
          <div data-testid="task-undo" role="status" style={{ marginLeft: "auto", display: "flex", alignItems: "center", gap: 8, fontSize: 12, color: c.textSecondary }}>
            <span>{renderMsg(undo.text)}</span>
            <button
              type="button"
              data-testid="task-undo-button"
              onClick={() => {
                undo.run();
                setUndo(null);
              }}
              style={{ border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, fontWeight: 600, cursor: "pointer", padding: 0 }}
            >
              {taskText("撤销")}
            </button>
          </div>
        ) : state.notice ? (
          <div data-testid="task-notice" role="status" style={{ marginLeft: "auto", fontSize: 12, color: c.textSecondary }}>
            {renderMsg(state.notice)}
          </div>
        ) : null}
      </div>
      {ours && bannerProject && !pageOpen ? <ProjectBanner project={bannerProject} /> : null}
      {ours && state.banner ? (
        <div data-testid="task-banner" role="alert" style={{ display: "flex", alignItems: "center", gap: 10, padding: "8px 12px", marginBottom: 10, borderRadius: 9, background: `${c.failed}14`, color: c.failed, fontSize: 13 }}>
          <span style={{ flex: 1 }}>{renderMsg(state.banner)}</span>
          <button
            type="button"
            data-testid="task-banner-close"
            onClick={() => taskBoard.patch(scope, { banner: null })}
            style={{ border: "none", background: "transparent", color: c.failed, cursor: "pointer", fontFamily: UI_FONT_FAMILY, fontSize: 12 }}
          >
            {taskText("关闭提示")}
          </button>
        </div>
      ) : null}
      {ours && shownSelection.ids.size > 0 ? (
        <BulkBar
          count={shownSelection.ids.size}
          state={bulk}
          columns={shownColumns.map((col) => col.column)}
          onColumn={(column) => void bulkColumn(column, [...shownSelection.ids])}
          onRetry={() =>
            lastBulkPatch.current ? void bulkPatch(lastBulkPatch.current, [...shownSelection.ids]) : bulk.lastColumn && void bulkColumn(bulk.lastColumn, [...shownSelection.ids])
          }
          extra={<BulkPeopleActions cfg={cfg} onPatch={(patch) => void bulkPatch(patch, [...shownSelection.ids])} />}
          onClear={clearSelection}
        />
      ) : null}
      <div ref={boardRow} style={{ flex: 1, minHeight: 0, display: "flex" }}>
        {/* As a page the detail covers the board, which stays mounted so that its scroll and paging survive. */}
        <div style={{ flex: 1, minWidth: 0, display: pageOpen ? "none" : "flex", flexDirection: "column" }}>{ours && state.section === "activity" ? <ActivityFeed cfg={cfg} scope={scope} onOpen={setOpenId} /> : body}</div>
        {openId && ours && asPage ? (
          <div data-testid="task-detail-page" style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", minHeight: 0, background: c.card, margin: "-16px -20px 0", overflow: "hidden" }}>
            <TaskDetail
              cfg={cfg}
              scope={scope}
              taskId={openId}
              writes={engine.writes}
              twoColumns={boardWidth >= DRAWER_TWO_COLUMNS}
              onClose={closeDetail}
              onOpenTask={setOpenId}
            />
          </div>
        ) : null}
        {openId && ours && !asPage ? (
          <TaskDrawer
            cfg={cfg}
            scope={scope}
            taskId={openId}
            writes={engine.writes}
            boardWidth={boardWidth}
            onClose={closeDetail}
            onOpenTask={setOpenId}
            onOpenWindow={async (task) => {
              const opened = await openTaskWindow({ taskId: task.id, serverUrl: cfg.serverUrl, title: task.name, at: Date.now(), profileId: cfg.profileId, networkId: cfg.networkId });
              if (opened) setOpenId(null);
              return opened;
            }}
          />
        ) : null}
      </div>
      {newTaskOpen && ours ? <NewTaskForm cfg={cfg} scope={scope} writes={engine.writes} column="pool" onClose={() => setNewTaskOpen(false)} /> : null}
      {quickPeople ? (
        <PeoplePicker
          mode={quickPeople.field}
          kinds={quickPeople.field === "owner" && state.twoRoles ? "user" : "any"}
          title={quickPeople.field === "owner" ? dt("picker.ownerTitle") : dt("picker.participantsTitle")}
          testId="task-quick-picker"
          people={state.people}
          chosen={quickPeople.field === "owner" ? (quickPeople.task.owner ? [quickPeople.task.owner] : []) : (quickPeople.task.participants ?? [])}
          meId={state.meId}
          networkId={cfg.networkId}
          anchor={null}
          onClose={() => setQuickPeople(null)}
          onConfirm={(chosen) => {
            const { task, field } = quickPeople;
            setQuickPeople(null);
            const who = chosen.map((p) => ({ kind: p.kind, id: p.id }));
            void engine.writes.patch(task.id, field === "owner" ? { owner: who[0] ?? null } : { participants: who }).then((r) => {
              if (!r.ok) taskBoard.patch(scope, { banner: { text: "「{name}」{what}", params: { name: task.name, what: r.error } } });
            });
          }}
        />
      ) : null}
      {quick ? (
        <QuickMenu
          task={state.items.find((t) => t.id === quick.task.id) ?? quick.task}
          capabilities={state.capabilities}
          x={quick.x}
          y={quick.y}
          onMove={(column) => void quickMove(quick.task, column)}
          onPriority={(priority) => void engine.writes.setPriority(quick.task.id, priority)}
          onArchive={() => void quickArchive(quick.task)}
          onPeople={(field) => setQuickPeople({ task: quick.task, field })}
          onClose={closeQuick}
        />
      ) : null}
    </div>
  );
}
