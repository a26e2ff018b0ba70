// The people's department tree with the selected department's members,
// tasks and agents. In head mode it starts at the highest departments the
// user heads and offers only what the head rules allow; the Hub checks every
// write again, and a refusal leaves the tree as the Hub reads it.
import { useEffect, useMemo, useState, type CSSProperties } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchDepartmentNodes, fetchDepartmentRequirements, type DepartmentNode } from "#/hub/org/departmentWork";
import { DepartmentError, setMemberDepartment, updateDepartment, type OrgTree } from "#/hub/org/departments";
import type { DepartmentAction } from "#/features/org/DepartmentDialog";
import type { Task } from "#/hub/requirements/rows";
import { isClosedColumn } from "#/hub/requirements/values/column";
import { DepartmentDialog } from "#/features/org/DepartmentDialog";
import "#/i18n/tables/headSheet";
import "#/i18n/tables/departmentEditing";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { AddMemberDialog } from "./AddMemberDialog";
import { DepartmentGroup } from "./DepartmentGroup";
import { addCandidates, deleteBlock, departmentPeople, moveTargets, panelRows, panelTree, personName, searchDepartments, unassignedPeople, type PanelPerson } from "./departmentPanel";
import { DepartmentSettingsDialog } from "./DepartmentSettingsDialog";
import type { HeadRules } from "./headRules";

// The administrators' row of people in no department.
export const UNPLACED = "\u0000unplaced";

type Tab = "members" | "tasks" | "agents";
type Work<T> = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; rows: T[] };
// A read's answer with the department and attempt it belongs to; any other
// answer is still loading.
type Keyed<T> = { key: string; work: Work<T> };

export interface DepartmentPanelProps {
  cfg: HubConfig;
  networkId: string;
  org: OrgTree;
  people: readonly PanelPerson[];
  // Null: the viewer manages the network; the whole tree is open.
  rules: HeadRules | null;
  initial: string | null;
  // After a write the Hub accepted or refused: read the tree again.
  onChanged(): void;
  // When given, the selection is the caller's (the Org page's own).
  selected?: string | null;
  onSelect?(id: string): void;
  // The phone layout: the tree, then a department on a page of its own.
  narrow?: boolean;
}

export function DepartmentPanel({ cfg, networkId, org, people, rules, initial, onChanged, selected: chosen, onSelect, narrow = false }: DepartmentPanelProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const tree = useMemo(() => panelTree(org.departments), [org.departments]);
  const roots = rules ? rules.roots.map((r) => r.id) : null;
  const [query, setQuery] = useState("");
  const visible = useMemo(() => searchDepartments(tree, org.members, people, query), [tree, org.members, people, query]);
  const rows = panelRows(tree, roots, visible ?? undefined);
  const [own, setOwn] = useState<string | null>(initial ?? rows[0]?.id ?? null);
  const selected = chosen !== undefined ? chosen : own;
  // On a phone the tree comes first; picking a department opens its page.
  const [opened, setOpened] = useState(false);
  const setSelected = (id: string) => {
    setOwn(id);
    onSelect?.(id);
    setOpened(true);
  };
  const [adding, setAdding] = useState(false);
  const [settings, setSettings] = useState(false);
  const [structure, setStructure] = useState<DepartmentAction | null>(null);
  const [tab, setTab] = useState<Tab>("members");
  const [attempt, setAttempt] = useState(0);
  const readKey = `${selected ?? ""}|${attempt}`;
  const [taskRead, setTaskRead] = useState<Keyed<Task> | null>(null);
  const [agentRead, setAgentRead] = useState<Keyed<DepartmentNode> | null>(null);
  const tasks: Work<Task> = taskRead?.key === readKey ? taskRead.work : { kind: "loading" };
  const agents: Work<DepartmentNode> = agentRead?.key === readKey ? agentRead.work : { kind: "loading" };
  const [notice, setNotice] = useState<{ ok: boolean; text: string } | null>(null);
  const department = selected ? tree.byId.get(selected) : undefined;
  const unplacedOpen = rules === null && selected === UNPLACED;

  useEffect(() => {
    if (!selected || !tree.byId.has(selected)) return;
    const controller = new AbortController();
    const key = `${selected}|${attempt}`;
    fetchDepartmentRequirements(cfg, networkId, selected, controller.signal).then(
      (list) => !controller.signal.aborted && setTaskRead({ key, work: { kind: "ready", rows: list } }),
      () => !controller.signal.aborted && setTaskRead({ key, work: { kind: "failed" } }),
    );
    fetchDepartmentNodes(cfg, networkId, selected).then(
      (list) => !controller.signal.aborted && setAgentRead({ key, work: { kind: "ready", rows: list } }),
      () => !controller.signal.aborted && setAgentRead({ key, work: { kind: "failed" } }),
    );
    return () => controller.abort();
    // The tree's identity changes on every read; only the id matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cfg, networkId, selected, attempt]);

  const byUser = useMemo(() => new Map(people.map((p) => [p.user_id, p])), [people]);
  const refused = (error: unknown) => {
    const scope = error instanceof DepartmentError && (error.code === "department_scope_denied" || error.status === 403);
    const text = scope ? t("users.dept.err.scope") : error instanceof Error ? error.message : String(error);
    setNotice({ ok: false, text: t("users.dept.failed", { reason: text }) });
  };
  const move = async (person: PanelPerson, to: string | null) => {
    setNotice(null);
    try {
      await setMemberDepartment(cfg, networkId, person.user_id, to);
      setNotice({ ok: true, text: t("users.dept.moved", { name: personName(person, person.user_id) }) });
    } catch (error) {
      refused(error);
    }
    onChanged();
  };
  const makeLeader = async (person: PanelPerson) => {
    if (!department) return;
    setNotice(null);
    try {
      await updateDepartment(cfg, networkId, department.id, { leader_user_id: person.user_id });
      setNotice({ ok: true, text: t("users.dept.leaderSet", { name: personName(person, person.user_id) }) });
    } catch (error) {
      refused(error);
    }
    onChanged();
  };

  const tabStyle = (active: boolean): CSSProperties => ({
    padding: "7px 14px",
    border: "none",
    borderBottom: `2px solid ${active ? c.accent : "transparent"}`,
    background: "transparent",
    color: active ? c.accent : c.textSecondary,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 13,
    fontWeight: active ? 600 : 500,
    cursor: "pointer",
  });
  const small: CSSProperties = { padding: "4px 10px", borderRadius: 7, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" };
  const muted = (text: string, testId?: string) => (
    <p data-testid={testId} style={{ margin: "14px 4px", fontSize: 12.5, color: c.textMuted }}>
      {text}
    </p>
  );

  const treeButton = (id: string, label: string, count: number, level: number) => {
    const active = id === selected;
    return (
      <button
        type="button"
        data-testid="department-row"
        data-id={id}
        aria-current={active ? "true" : undefined}
        onClick={() => {
          setSelected(id);
          setNotice(null);
        }}
        style={{
          width: "100%",
          display: "flex",
          alignItems: "center",
          gap: 6,
          padding: `7px 8px 7px ${8 + level * 16}px`,
          border: "none",
          borderRadius: 8,
          background: active ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent",
          color: active ? c.accent : c.text,
          fontFamily: UI_FONT_FAMILY,
          fontSize: 13,
          fontWeight: active ? 600 : 400,
          textAlign: "left",
          cursor: "pointer",
        }}
      >
        <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{label}</span>
        <span style={{ fontSize: 11.5, color: c.textMuted }}>{count}</span>
      </button>
    );
  };
  const noticeLine = notice ? (
    <div data-testid="department-notice" role="status" style={{ marginTop: 10, padding: "8px 12px", borderRadius: 8, fontSize: 12.5, color: notice.ok ? c.running : c.failed, background: `color-mix(in srgb, ${notice.ok ? c.running : c.failed} 9%, transparent)` }}>
      {notice.text}
    </div>
  ) : null;

  const membersTab = () => {
    if (!department) return null;
    const list = departmentPeople(org.members, people, department);
    const children = tree.childrenOf.get(department.id) ?? [];
    const manage = rules ? rules.canManage(department.id) : true;
    return (
      <>
        {list.length === 0 && children.length === 0 ? muted(t("users.dept.empty")) : null}
        <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>
          {list.map((p) => {
            const leader = p.user_id === department.leaderUserId;
            const targets = moveTargets(tree, rules, department.id);
            return (
              <li key={p.user_id} data-testid="department-member" data-user={p.username ?? p.user_id} style={{ display: "flex", alignItems: "center", gap: 10, padding: "9px 6px", borderBottom: `1px solid ${c.border}` }}>
                <span aria-hidden style={{ width: 28, height: 28, flex: "none", borderRadius: 14, display: "flex", alignItems: "center", justifyContent: "center", fontSize: 12.5, fontWeight: 600, color: c.accent, background: `color-mix(in srgb, ${c.accent} 14%, transparent)` }}>
                  {Array.from(personName(p, p.user_id))[0]?.toUpperCase()}
                </span>
                <span style={{ flex: 1, minWidth: 0, fontSize: 13 }}>
                  {personName(p, p.user_id)}
                  {leader ? <span style={{ marginLeft: 8, padding: "1px 8px", borderRadius: 999, fontSize: 11, color: c.accent, background: `color-mix(in srgb, ${c.accent} 12%, transparent)` }}>{t("users.dept.leader")}</span> : null}
                </span>
                {targets.length > 0 ? (
                  <select
                    data-testid="department-member-move"
                    aria-label={t("users.dept.move")}
                    value=""
                    onChange={(e) => e.target.value && void move(p, e.target.value)}
                    style={{ ...small, background: c.bg }}
                  >
                    <option value="">{t("users.dept.move")}</option>
                    {targets.map((id) => (
                      <option key={id} value={id}>
                        {tree.byId.get(id)?.name ?? id}
                      </option>
                    ))}
                  </select>
                ) : null}
                {manage ? (
                  leader ? (
                    <span style={{ fontSize: 12, color: c.textMuted }}>{t("users.dept.isLeader")}</span>
                  ) : (
                    <button type="button" data-testid="department-member-lead" style={small} onClick={() => void makeLeader(p)}>
                      {t("users.dept.setLeader")}
                    </button>
                  )
                ) : null}
                {!rules || rules.canUnassign ? (
                  <button type="button" data-testid="department-member-unassign" style={small} onClick={() => void move(p, null)}>
                    {t("users.dept.unassign")}
                  </button>
                ) : null}
              </li>
            );
          })}
        </ul>
        <DepartmentGroup key={department.id} cfg={cfg} networkId={networkId} departmentId={department.id} people={people} canManage={rules === null || rules.canManage(department.id)} stamp={org} />
      </>
    );
  };

  // Administrators place people who are in no department from here.
  const unplacedTab = () => {
    const list = unassignedPeople(org.members, people);
    const targets = moveTargets(tree, null, null);
    if (list.length === 0) return muted(t("users.dept.empty"));
    return (
      <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>
        {list.map((p) => (
          <li key={p.user_id} data-testid="department-member" data-user={p.username ?? p.user_id} style={{ display: "flex", alignItems: "center", gap: 10, padding: "9px 6px", borderBottom: `1px solid ${c.border}` }}>
            <span style={{ flex: 1, minWidth: 0, fontSize: 13 }}>{personName(p, p.user_id)}</span>
            <select data-testid="department-member-move" aria-label={t("users.dept.move")} value="" onChange={(e) => e.target.value && void move(p, e.target.value)} style={{ ...small, background: c.bg }}>
              <option value="">{t("users.dept.move")}</option>
              {targets.map((id) => (
                <option key={id} value={id}>
                  {tree.byId.get(id)?.name ?? id}
                </option>
              ))}
            </select>
          </li>
        ))}
      </ul>
    );
  };

  const tasksTab = () => {
    if (tasks.kind === "loading") return muted(t("users.head.loading"));
    if (tasks.kind === "failed") return muted(t("users.head.failed"));
    if (tasks.rows.length === 0) return muted(t("users.head.tasks.none"), "department-tasks-none");
    return (
      <>
        <p data-testid="department-tasks-count" style={{ margin: "12px 4px 8px", fontSize: 12.5, color: c.textSecondary }}>
          {t("users.head.tasks.count", { n: tasks.rows.length })}
        </p>
        <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>
          {tasks.rows.map((task) => {
            const owner = task.owner?.kind === "user" ? personName(byUser.get(task.owner.id), task.owner.id) : t("users.head.tasks.unassigned");
            const closed = isClosedColumn(task.column);
            return (
              <li key={task.id} data-testid="department-task" style={{ display: "flex", alignItems: "center", gap: 10, padding: "8px 6px", borderBottom: `1px solid ${c.border}`, fontSize: 13 }}>
                <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                  {typeof task.seq === "number" ? <span style={{ color: c.textMuted }}>{`#${task.seq} `}</span> : null}
                  {task.name}
                </span>
                <span style={{ fontSize: 12, color: c.textSecondary }}>{owner}</span>
                <span style={{ width: 56, textAlign: "right", fontSize: 12, color: task.column === "doing" ? c.accent : closed ? c.textMuted : c.textSecondary }}>{t(`users.head.column.${task.column}`)}</span>
              </li>
            );
          })}
        </ul>
      </>
    );
  };

  const agentsTab = () => {
    if (agents.kind === "loading") return muted(t("users.head.loading"));
    if (agents.kind === "failed") return muted(t("users.head.failed"));
    return (
      <>
        <p style={{ margin: "12px 4px 8px", fontSize: 12, color: c.textMuted }}>{t("users.head.agents.note")}</p>
        {agents.rows.length === 0 ? muted(t("users.head.agents.none")) : null}
        <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>
          {agents.rows.map((node) => {
            const offline = node.status === "offline";
            const owner = node.ownerUserId ? personName(byUser.get(node.ownerUserId), "—") : "—";
            return (
              <li key={node.nodeId} data-testid="department-agent" style={{ display: "flex", gap: 10, padding: "9px 6px", borderBottom: `1px solid ${c.border}` }}>
                <span aria-hidden style={{ width: 8, height: 8, marginTop: 6, flex: "none", borderRadius: 4, background: node.degraded.length ? c.failed : offline ? c.textMuted : c.running }} />
                <span style={{ flex: 1, minWidth: 0 }}>
                  <span style={{ display: "block", fontSize: 13 }}>{node.displayName || node.alias || node.nodeId}</span>
                  <span style={{ display: "block", marginTop: 2, fontSize: 12, color: c.textMuted }}>{t("users.head.agents.owner", { name: owner })}</span>
                  {node.degraded.map((d, i) => (
                    <span key={i} data-testid="department-agent-degraded" style={{ display: "block", marginTop: 2, fontSize: 12, color: c.failed }}>
                      {d.reason ? `${d.label}：${d.reason}` : d.label}
                    </span>
                  ))}
                </span>
                <span style={{ fontSize: 12, color: offline ? c.textMuted : c.running }}>{t(offline ? "users.head.agents.offline" : "users.head.agents.online")}</span>
              </li>
            );
          })}
        </ul>
      </>
    );
  };

  const block = department ? deleteBlock(tree, org.members, department.id) : null;
  const manage = department ? (rules ? rules.canManage(department.id) : true) : false;
  const candidates = department && manage ? addCandidates(org.members, people, rules, department.id) : [];
  const blockText = block
    ? t("users.dept.blocked") +
      [block.children ? t("users.dept.blockedChildren", { n: block.children }) : "", block.members ? t("users.dept.blockedMembers", { n: block.members }) : ""].filter(Boolean).join(t("users.dept.blockedJoin")) +
      t("users.dept.blockedTail")
    : "";
  const addTo = async (person: PanelPerson) => {
    if (!department) return;
    setAdding(false);
    setNotice(null);
    try {
      await setMemberDepartment(cfg, networkId, person.user_id, department.id);
      setNotice({ ok: true, text: t("users.dept.added", { name: personName(person, person.user_id), department: department.name }) });
    } catch (error) {
      refused(error);
    }
    onChanged();
  };
  const unplacedCount = rules === null ? unassignedPeople(org.members, people).length : 0;
  const showTree = !narrow || !opened;
  const showDetail = !narrow || opened;

  const treePane = (
    <div style={{ width: narrow ? "100%" : 260, flex: narrow ? 1 : "none", display: "flex", flexDirection: "column", minHeight: 0, borderRight: narrow ? "none" : `1px solid ${c.border}`, paddingRight: narrow ? 0 : 12 }}>
      <input
        type="search"
        data-testid="department-search"
        placeholder={t("users.dept.search")}
        value={query}
        onChange={(e) => setQuery(e.target.value)}
        style={{ padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 }}
      />
      <ul data-testid="department-tree" style={{ listStyle: "none", margin: "10px 0 0", padding: 0, overflowY: "auto", flex: 1 }}>
        {rows.length === 0 && query.trim() ? <li style={{ padding: 8, fontSize: 12.5, color: c.textMuted }}>{t("users.dept.noMatch", { query: query.trim() })}</li> : null}
        {tree.byId.size === 0 && rules === null ? <li style={{ padding: 8, fontSize: 12.5, color: c.textMuted }}>{t("users.dept.noDepartments")}</li> : null}
        {rows.map((row) => {
          const d = tree.byId.get(row.id)!;
          return <li key={row.id}>{treeButton(row.id, d.name, org.members.filter((m) => m.departmentId === row.id).length, row.level)}</li>;
        })}
        {rules === null && !query.trim() ? <li>{treeButton(UNPLACED, t("users.dept.unassigned"), unplacedCount, 0)}</li> : null}
      </ul>
      {rules === null ? (
        <button type="button" data-testid="department-new-root" style={{ ...small, marginTop: 8, alignSelf: "flex-start" }} onClick={() => setStructure({ kind: "create", parentId: null })}>
          {t("users.dept.newRoot")}
        </button>
      ) : null}
    </div>
  );

  const detailPane = (
    <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", minHeight: 0 }}>
      {narrow ? (
        <button type="button" data-testid="department-back" style={{ ...small, alignSelf: "flex-start", marginBottom: 10 }} onClick={() => setOpened(false)}>
          {t("users.dept.back")}
        </button>
      ) : null}
      {unplacedOpen ? (
        <>
          <h3 data-testid="department-title" style={{ margin: 0, fontSize: 16, fontWeight: 650 }}>
            {t("users.dept.unassigned")}
          </h3>
          {noticeLine}
          <div style={{ flex: 1, minHeight: 0, overflowY: "auto" }}>{unplacedTab()}</div>
        </>
      ) : department ? (
        <>
          <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
            <h3 data-testid="department-title" style={{ margin: 0, flex: 1, minWidth: 120, fontSize: 16, fontWeight: 650 }}>
              {department.name}
            </h3>
            {manage && candidates.length > 0 ? (
              <button type="button" data-testid="department-add-member" style={small} onClick={() => setAdding(true)}>
                {t("users.dept.addMember")}
              </button>
            ) : null}
            {(rules ? rules.canCreateChild(department.id) : true) ? (
              <button type="button" data-testid="department-new-child" style={small} onClick={() => setStructure({ kind: "create", parentId: department.id })}>
                {t("users.dept.newChild")}
              </button>
            ) : null}
            {manage ? (
              <button type="button" data-testid="department-settings" style={small} onClick={() => setSettings(true)}>
                {t("users.dept.settings")}
              </button>
            ) : null}
            {manage ? (
              <button
                type="button"
                data-testid="department-delete"
                disabled={!!block}
                title={block ? blockText : undefined}
                style={{ ...small, color: block ? c.textMuted : c.failed, cursor: block ? "not-allowed" : "pointer" }}
                onClick={() => setStructure({ kind: "delete", id: department.id })}
              >
                {t("users.dept.delete")}
              </button>
            ) : null}
          </div>
          {manage && block ? (
            <p data-testid="department-delete-blocked" style={{ margin: "6px 0 0", fontSize: 12, color: c.textMuted }}>
              {blockText}
            </p>
          ) : null}
          {noticeLine}
          <div role="tablist" style={{ display: "flex", gap: 4, marginTop: 10, borderBottom: `1px solid ${c.border}` }}>
            {(["members", "tasks", "agents"] as const).map((k) => (
              <button key={k} type="button" role="tab" aria-selected={tab === k} data-testid={`department-tab-${k}`} style={tabStyle(tab === k)} onClick={() => setTab(k)}>
                {narrow && k !== "members" ? t(k === "tasks" ? "users.dept.phoneTasks" : "users.dept.phoneAgents") : t(`users.head.tab.${k}`)}
              </button>
            ))}
          </div>
          <div style={{ flex: 1, minHeight: 0, overflowY: "auto" }}>
            {tab === "members" ? membersTab() : tab === "tasks" ? tasksTab() : agentsTab()}
            {tab !== "members" && (tasks.kind === "failed" || agents.kind === "failed") ? (
              <button type="button" style={{ ...small, margin: "0 4px" }} onClick={() => setAttempt((n) => n + 1)}>
                {t("users.head.retry")}
              </button>
            ) : null}
          </div>
        </>
      ) : (
        muted(t(rules ? "users.dept.noHeaded" : "users.dept.noDepartments"))
      )}
    </div>
  );

  return (
    <div data-testid="department-panel" data-narrow={narrow ? "true" : undefined} style={{ display: "flex", flex: 1, minHeight: 0, gap: 16, fontFamily: UI_FONT_FAMILY, color: c.text }}>
      {showTree ? treePane : null}
      {showDetail ? detailPane : null}
      {structure ? (
        <DepartmentDialog
          cfg={cfg}
          networkId={networkId}
          tree={tree}
          agents={[]}
          action={structure}
          withId
          onClose={() => setStructure(null)}
          onDone={(text, createdId) => {
            setStructure(null);
            setNotice({ ok: true, text });
            if (createdId) setSelected(createdId);
            onChanged();
          }}
        />
      ) : null}
      {settings && department ? (
        <DepartmentSettingsDialog
          cfg={cfg}
          networkId={networkId}
          tree={tree}
          department={department}
          people={people}
          rootAllowed={rules === null}
          onClose={() => setSettings(false)}
          onSaved={() => {
            setSettings(false);
            setNotice({ ok: true, text: t("users.dept.saved") });
            onChanged();
          }}
        />
      ) : null}
      {adding && department ? <AddMemberDialog tree={tree} candidates={candidates} onClose={() => setAdding(false)} onPick={(p) => void addTo(p)} /> : null}
    </div>
  );
}
