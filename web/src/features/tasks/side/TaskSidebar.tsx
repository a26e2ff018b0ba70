// The Tasks screen's sidebar: owner scopes, the project tree and the tag
// tree, each row setting its part of the board's filter. Hub names are
// drawn as text; only validated colours reach a style.
import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { listRequirementPeople } from "#/hub/requirements/people";
import { updateProject, type Project } from "#/hub/requirements/projects";
import { fetchTagCatalog, runTagOp } from "#/hub/requirements/tags";
import { canManageTags } from "#/hub/requirements/tagCatalog";
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/taskSide";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { PointMenu } from "#/ui/PointMenu";
import { patchTaskBoard, setTaskFilter, taskBoardState, taskScopeKey, useTaskBoard } from "../store/boardStore";
import { NO_PROJECT } from "../store/filterModel";
import { currentMatcher, loadPinyin, onPinyinReady } from "./nameMatch";
import { filterScope, scopeFilter, scopeRows, type OwnerScope } from "./ownerScopes";
import { ProjectDocPage } from "./ProjectDocPage";
import { nextProjectColor, projectColor, projectTree, supportsProjectDocs, supportsProjectTree } from "./projectRules";
import { ProjectManager } from "./ProjectManager";
import { setSideCatalog, useSideCatalog } from "./sideCatalog";
import { projectRows, tagRows, tagUsage, withTaskTags } from "./sideFilter";
import { readCollapsedTags, readTagsSectionCollapsed, writeCollapsedTags, writeTagsSectionCollapsed } from "./sidePrefs";
import { afterTagOp, descendantsOf } from "./tagActions";
import { boardFor, nextTagColor } from "./tagBoard";
import { TagManager, type TagManagerStart } from "./TagManager";
import { applyProject } from "./projectWrites";
import { projectMenuItems, tagMenuItems, type ProjectMenuId, type TagMenuId } from "./sideMenu";

// The name matcher, a new one when the reading module arrives.
const useNameMatch = () => useSyncExternalStore(onPinyinReady, currentMatcher);

function Row(props: {
  label: string;
  count?: number;
  active: boolean;
  depth?: number;
  color?: string | null;
  testId: string;
  onPress(): void;
  onMenu?(x: number, y: number): void;
  lead?: ReactNode;
}) {
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  return (
    <div style={{ display: "flex", alignItems: "center", paddingLeft: 4 + (props.depth ?? 0) * 12 }}>
      {props.lead ?? (props.depth !== undefined ? <span style={{ width: 16, flex: "none" }} /> : null)}
      <button
        type="button"
        data-testid={props.testId}
        aria-current={props.active ? "true" : undefined}
        onClick={props.onPress}
        onContextMenu={
          props.onMenu
            ? (e) => {
                e.preventDefault();
                props.onMenu?.(e.clientX, e.clientY);
              }
            : undefined
        }
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        style={{
          flex: 1,
          minWidth: 0,
          display: "flex",
          alignItems: "center",
          gap: 7,
          padding: "5px 8px",
          border: "none",
          borderRadius: 7,
          cursor: "pointer",
          textAlign: "left",
          fontFamily: UI_FONT_FAMILY,
          fontSize: 13,
          fontWeight: props.active ? 600 : 450,
          color: props.active ? c.accent : c.text,
          background: props.active ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : hover ? `color-mix(in srgb, ${c.text} 6%, transparent)` : "transparent",
        }}
      >
        {props.color ? <span aria-hidden style={{ width: 8, height: 8, borderRadius: 4, flex: "none", background: props.color }} /> : null}
        <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{props.label}</span>
        {props.count !== undefined ? <span style={{ flex: "none", fontSize: 11.5, color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>{props.count}</span> : null}
      </button>
    </div>
  );
}

function Twisty({ open, label, onPress, testId }: { open: boolean; label: string; onPress(): void; testId: string }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      aria-label={label}
      aria-expanded={open}
      data-testid={testId}
      onClick={onPress}
      style={{ width: 16, height: 20, flex: "none", padding: 0, border: "none", background: "transparent", color: c.textMuted, cursor: "pointer" }}
    >
      <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden style={{ transform: open ? "rotate(90deg)" : "none", transition: "transform 120ms" }}>
        <path d="M3 1.5 7 5 3 8.5" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" />
      </svg>
    </button>
  );
}

function SectionHead({ title, open, onToggle, action, testId }: { title: string; open?: boolean; onToggle?(): void; action?: ReactNode; testId: string }) {
  const c = theme.colors;
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 4, padding: "14px 10px 4px 12px" }}>
      {onToggle ? (
        <button
          type="button"
          data-testid={testId}
          aria-expanded={open}
          onClick={onToggle}
          style={{ flex: 1, display: "flex", alignItems: "center", gap: 4, padding: 0, border: "none", background: "transparent", cursor: "pointer", textAlign: "left", fontFamily: UI_FONT_FAMILY, fontSize: 11.5, fontWeight: 600, letterSpacing: 0.3, color: c.textMuted }}
        >
          <svg width="9" height="9" viewBox="0 0 10 10" aria-hidden style={{ transform: open ? "rotate(90deg)" : "none" }}>
            <path d="M3 1.5 7 5 3 8.5" fill="none" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" strokeLinejoin="round" />
          </svg>
          {title}
        </button>
      ) : (
        <span data-testid={testId} style={{ flex: 1, fontSize: 11.5, fontWeight: 600, letterSpacing: 0.3, color: c.textMuted }}>
          {title}
        </span>
      )}
      {action}
    </div>
  );
}

function SmallAction({ label, onPress, testId }: { label: string; onPress(): void; testId: string }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      data-testid={testId}
      onClick={onPress}
      style={{ width: 22, height: 22, padding: 0, border: "none", borderRadius: 6, background: "transparent", color: c.textSecondary, cursor: "pointer", display: "inline-flex", alignItems: "center", justifyContent: "center" }}
    >
      <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" aria-hidden>
        <path d="M12 5v14M5 12h14" />
      </svg>
    </button>
  );
}

function SearchField({ placeholder, value, onChange, testId }: { placeholder: string; value: string; onChange(v: string): void; testId: string }) {
  const c = theme.colors;
  return (
    <div style={{ padding: "2px 10px 4px" }}>
      <input
        data-testid={testId}
        type="search"
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        onFocus={() => void loadPinyin()}
        onChange={(e) => onChange(e.target.value)}
        style={{
          width: "100%",
          boxSizing: "border-box",
          padding: "5px 8px",
          border: `1px solid ${c.border}`,
          borderRadius: 7,
          background: c.card,
          color: c.text,
          fontFamily: UI_FONT_FAMILY,
          fontSize: 12.5,
          outline: "none",
        }}
      />
    </div>
  );
}

function Muted({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <div data-testid={testId} style={{ padding: "4px 14px", fontSize: 12, color: theme.colors.textMuted }}>
      {children}
    </div>
  );
}

// `onPick`: a row was pressed (the shell brings the board forward).
export function TaskSidebar({ cfg, onPick }: { cfg: HubConfig; onPick?(): void }) {
  const { t } = useTranslation();
  const match = useNameMatch();
  const scope = taskScopeKey(cfg);
  const board = useTaskBoard((s) => s);
  const current = board.scope === scope;
  const items = useMemo(() => (current ? board.items : []), [current, board.items]);
  const projects = current ? board.projects : null;
  const filter = board.filter;
  const catalog = useSideCatalog(scope);
  const [projectQuery, setProjectQuery] = useState("");
  const [tagQuery, setTagQuery] = useState("");
  const [nodeQuery, setNodeQuery] = useState("");
  const [showEmpty, setShowEmpty] = useState(false);
  const [moreNodes, setMoreNodes] = useState(false);
  const [collapsedTags, setCollapsedTags] = useState(() => readCollapsedTags());
  const [tagsFolded, setTagsFolded] = useState(() => readTagsSectionCollapsed());
  const [dialog, setDialog] = useState<"projects" | "tags" | "doc" | null>(null);
  const [menu, setMenu] = useState<{ kind: "project" | "tag"; id: string; name: string; x: number; y: number } | null>(null);
  const [projectParent, setProjectParent] = useState<string | null>(null);
  const [tagStart, setTagStart] = useState<TagManagerStart>(null);
  const [menuNote, setMenuNote] = useState("");

  useEffect(() => {
    let live = true;
    void fetchTagCatalog(cfg).then((c) => {
      if (!live || !c) return;
      setSideCatalog(scope, c);
      patchTaskBoard(scope, { tagCatalog: c.tags });
    });
    return () => {
      live = false;
    };
    // One read per account and network; cfg changes with the scope.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope]);

  // The node and people rows need the network's people; the board reads
  // them only for some sections, so the sidebar asks when none are held.
  useEffect(() => {
    let live = true;
    if (cfg.networkId && taskBoardState().scope === scope && !taskBoardState().people.length) {
      listRequirementPeople(cfg).then(
        (people) => {
          if (live && taskBoardState().scope === scope && !taskBoardState().people.length) patchTaskBoard(scope, { people });
        },
        () => {},
      );
    }
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, current]);

  const tree = useMemo(() => projectTree(projects ?? []), [projects]);
  const scopes = useMemo(() => scopeRows(items, current ? board.people : [], board.meId, nodeQuery, match), [items, current, board.people, board.meId, nodeQuery, match]);
  const projectList = useMemo(() => projectRows(items, tree, projectQuery.trim(), match), [items, tree, projectQuery, match]);
  const usage = useMemo(() => tagUsage(items), [items]);
  const tags = useMemo(
    () => (catalog ? tagRows(withTaskTags(catalog, usage), usage, collapsedTags, tagQuery.trim(), match) : []),
    [catalog, usage, collapsedTags, tagQuery, match],
  );

  const setFilter = (patch: Partial<typeof filter>) => {
    const now = taskBoardState();
    onPick?.();
    if (now.scope !== scope) return;
    setTaskFilter(scope, { ...now.filter, ...patch });
  };
  const activeScope = filterScope(filter, board.meId);
  const pickScope = (s: OwnerScope) => setFilter(scopeFilter(s, board.meId));
  const toggleTag = (name: string) => {
    const next = new Set(collapsedTags);
    if (next.has(name)) next.delete(name);
    else next.add(name);
    setCollapsedTags(next);
    writeCollapsedTags(next);
  };
  const foldTags = () => {
    setTagsFolded(!tagsFolded);
    writeTagsSectionCollapsed(!tagsFolded);
  };
  const twoRoles = current && board.twoRoles;
  const manageTags = canManageTags(current ? board.capabilities : [], catalog);
  const tagTree = (current ? board.capabilities : []).includes("tag_tree");
  const menuProject = menu?.kind === "project" ? projects?.find((p) => p.id === menu.id) : undefined;
  const copyName = (name: string) => {
    const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
    void clipboard?.writeText(name).then(
      () => setMenuNote(t("sideMenu.copied", { name })),
      () => {},
    );
  };
  const pickProjectItem = (id: ProjectMenuId, p: Project) => {
    setMenu(null);
    if (id === "newProject" || id === "newChild" || id === "rename") {
      setProjectParent(id === "newChild" ? p.id : null);
      setDialog("projects");
    } else if (id === "copyName") copyName(p.name);
    else {
      const fields = id === "color" ? { color: nextProjectColor(p.color) } : { archived: true };
      updateProject(cfg, p.id, fields).then(
        (fresh) => applyProject(scope, fresh),
        (e: unknown) => setMenuNote(e instanceof Error ? e.message : String(e)),
      );
    }
  };
  const pickTagItem = (id: TagMenuId, tag: string) => {
    setMenu(null);
    if (id === "copyName") return copyName(tag);
    if (id === "color") {
      const op = { op: "color" as const, tag, color: nextTagColor(catalog?.colors.get(tag) ?? null) };
      void runTagOp(cfg, op).then(async (result) => {
        if (result.ok) await afterTagOp(boardFor(cfg, scope), op);
        else setMenuNote(t(result.error));
      });
      return;
    }
    setTagStart({ kind: id === "newChild" ? "child" : id, tag });
    setDialog("tags");
  };

  return (
    <nav data-testid="task-sidebar" aria-label={t("side.title")} style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "6px 6px 18px", fontFamily: UI_FONT_FAMILY }}>
      <div style={{ padding: "10px 0 2px" }}>
        <Row testId="task-side-scope-all" label={t("side.all")} count={scopes.counts.all} active={activeScope === "all"} onPress={() => pickScope("all")} />
        {board.meId ? (
          <>
            <Row testId="task-side-scope-mine" label={t("side.mine")} count={scopes.counts.mine} active={activeScope === "mine"} onPress={() => pickScope("mine")} />
            <Row testId="task-side-scope-participating" label={t("side.participating")} count={scopes.counts.participating} active={activeScope === "participating"} onPress={() => pickScope("participating")} />
          </>
        ) : null}
        <Row testId="task-side-scope-unassigned" label={t("side.unassigned")} count={scopes.counts.unassigned} active={activeScope === "unassigned"} onPress={() => pickScope("unassigned")} />
      </div>

      {scopes.nodes.length || scopes.idleNodes.length || nodeQuery ? (
        <>
          <SectionHead testId="task-side-nodes-head" title={t(twoRoles ? "side.byAgent" : "side.byNode")} />
          {scopes.nodes.map((r) => (
            <Row key={r.key} testId={`task-side-owner-${r.key}`} label={r.name} count={r.count} active={activeScope === r.key} onPress={() => pickScope(r.key)} />
          ))}
          {scopes.idleNodes.length || nodeQuery ? (
            <>
              <SectionHead testId="task-side-more-nodes" title={t(twoRoles ? "side.moreAgents" : "side.moreNodes")} open={moreNodes} onToggle={() => setMoreNodes(!moreNodes)} />
              {moreNodes ? (
                <>
                  <SearchField testId="task-side-node-search" placeholder={t("side.searchNodes")} value={nodeQuery} onChange={setNodeQuery} />
                  {scopes.idleNodes.map((r) => (
                    <Row key={r.key} testId={`task-side-owner-${r.key}`} label={r.name} count={0} active={activeScope === r.key} onPress={() => pickScope(r.key)} />
                  ))}
                  {scopes.moreHidden ? <Muted>{t("side.moreHidden", { n: scopes.moreHidden })}</Muted> : null}
                </>
              ) : null}
            </>
          ) : null}
        </>
      ) : null}
      {scopes.otherOwners.length ? (
        <>
          <SectionHead testId="task-side-other-owners" title={t("side.otherOwners")} />
          {scopes.otherOwners.map((r) => (
            <Row key={r.key} testId={`task-side-owner-${r.key}`} label={r.name} count={r.count} active={activeScope === r.key} onPress={() => pickScope(r.key)} />
          ))}
        </>
      ) : null}

      {/* Without knowing who the viewer is, they would list themselves here. */}
      {board.meId && scopes.otherMembers.length ? (
        <>
          <SectionHead testId="task-side-other-members" title={t("side.otherMembers")} />
          {scopes.otherMembers.map((r) => (
            <Row key={r.key} testId={`task-side-owner-${r.key}`} label={r.name} count={0} active={activeScope === r.key} onPress={() => pickScope(r.key)} />
          ))}
        </>
      ) : null}

      {projects ? (
        <section data-testid="task-side-projects">
          <SectionHead testId="task-side-projects-head" title={t("side.projects")} action={<SmallAction testId="task-side-manage-projects" label={t("side.manageProjects")} onPress={() => setDialog("projects")} />} />
          <SearchField testId="task-side-project-search" placeholder={t("side.searchProjects")} value={projectQuery} onChange={setProjectQuery} />
          {!projectQuery ? <Row testId="task-side-project-all" label={t("side.allProjects")} active={!filter.project} onPress={() => setFilter({ project: "" })} /> : null}
          {projectList.rows.map((r) => (
            <Row
              key={r.id}
              testId={`task-side-project-${r.id}`}
              label={r.name}
              count={r.count}
              depth={r.depth}
              color={projectColor(r.color)}
              active={filter.project === r.id}
              onPress={() => setFilter({ project: r.id })}
              onMenu={(x, y) => setMenu({ kind: "project", id: r.id, name: r.name, x, y })}
            />
          ))}
          {projectQuery && !projectList.rows.length ? (
            <>
              <Muted testId="task-side-project-none">{t("side.noProjectMatch")}</Muted>
              {filter.project ? <Row testId="task-side-project-clear" label={t("side.clearProjectFilter")} active={false} onPress={() => setFilter({ project: "" })} /> : null}
            </>
          ) : null}
          {!projectQuery && projectList.noProject > 0 ? (
            <Row testId="task-side-project-none-row" label={t("side.noProject")} count={projectList.noProject} active={filter.project === NO_PROJECT} onPress={() => setFilter({ project: NO_PROJECT })} />
          ) : null}
          {!projectQuery && projectList.empty.length ? (
            <>
              <SectionHead testId="task-side-empty-projects" title={t(showEmpty ? "side.hideEmptyProjects" : "side.showEmptyProjects")} open={showEmpty} onToggle={() => setShowEmpty(!showEmpty)} />
              {showEmpty
                ? projectList.empty.map((r) => (
                    <Row key={r.id} testId={`task-side-project-${r.id}`} label={r.name} count={0} color={projectColor(r.color)} active={filter.project === r.id} onPress={() => setFilter({ project: r.id })} />
                  ))
                : null}
            </>
          ) : null}
          {filter.project && filter.project !== NO_PROJECT && supportsProjectDocs(projects) && projects.some((p) => p.id === filter.project) ? (
            <Row testId="task-side-project-doc" label={t("side.projectDoc")} active={dialog === "doc"} onPress={() => setDialog("doc")} />
          ) : null}
          {!projects.some((p) => !p.archived) ? <Muted>{t("projects.empty")}</Muted> : null}
        </section>
      ) : null}

      <section data-testid="task-side-tags">
        <SectionHead
          testId="task-side-tags-head"
          title={t("side.tags")}
          open={!tagsFolded}
          onToggle={foldTags}
          action={manageTags ? <SmallAction testId="task-side-manage-tags" label={t("side.manageTags")} onPress={() => setDialog("tags")} /> : null}
        />
        {!tagsFolded ? (
          <>
            <SearchField testId="task-side-tag-search" placeholder={t("side.searchTags")} value={tagQuery} onChange={setTagQuery} />
            {!tagQuery ? <Row testId="task-side-tag-all" label={t("side.allTags")} active={!filter.tag} onPress={() => setFilter({ tag: "", tagDescendants: [] })} /> : null}
            {tags.map((r) => (
              <Row
                key={r.name}
                testId={`task-side-tag-${r.name}`}
                label={r.name}
                count={r.count}
                depth={r.depth}
                color={r.color}
                active={filter.tag === r.name}
                onPress={() => setFilter({ tag: r.name, tagDescendants: descendantsOf(catalog, r.name), untagged: false })}
                onMenu={(x, y) => setMenu({ kind: "tag", id: r.name, name: r.name, x, y })}
                lead={r.hasChildren ? <Twisty testId={`task-side-tag-twisty-${r.name}`} open={!r.collapsed} label={t(r.collapsed ? "side.expand" : "side.collapse", { name: r.name })} onPress={() => toggleTag(r.name)} /> : undefined}
              />
            ))}
            {tagQuery && !tags.length ? <Muted>{t("side.noTagMatch")}</Muted> : null}
            {catalog && !catalog.tags.length ? <Muted testId="task-side-no-tags">{t("side.noTags")}</Muted> : null}
          </>
        ) : null}
      </section>
      {dialog === "projects" ? <ProjectManager cfg={cfg} scope={scope} parentId={projectParent} onClose={() => { setDialog(null); setProjectParent(null); }} /> : null}
      {dialog === "tags" ? <TagManager cfg={cfg} scope={scope} start={tagStart} onClose={() => { setDialog(null); setTagStart(null); }} /> : null}
      {menu && menuProject ? (
        <PointMenu testId="task-side-menu" label={menu.name} items={projectMenuItems({ tree: supportsProjectTree(projects ?? []), canEdit: menuProject.canEdit !== false }, t)} x={menu.x} y={menu.y} onPick={(id) => pickProjectItem(id, menuProject)} onClose={() => setMenu(null)} />
      ) : null}
      {menu?.kind === "tag" ? (
        <PointMenu testId="task-side-menu" label={menu.name} items={tagMenuItems({ manage: manageTags, tree: tagTree }, t)} x={menu.x} y={menu.y} onPick={(id) => pickTagItem(id, menu.id)} onClose={() => setMenu(null)} />
      ) : null}
      {menuNote ? (
        <div data-testid="task-side-note" role="status" style={{ padding: "8px 14px", fontSize: 12, color: theme.colors.textSecondary }}>
          {menuNote}
        </div>
      ) : null}
      {dialog === "doc" && filter.project ? (
        <Modal label={t("side.projectDoc")} onClose={() => setDialog(null)} width={760} testId="project-doc-dialog">
          <ProjectDocPage key={filter.project} cfg={cfg} projectId={filter.project} />
        </Modal>
      ) : null}
    </nav>
  );
}
