// One member's role, agent access, task access and (for an administrator)
// department scope, edited together and saved as the few writes that differ
// from what the Hub holds. After a refusal the editor reads the member again,
// so what it shows is what the Hub kept, never the refused edit.
import { useCallback, useEffect, useMemo, useState, type CSSProperties, type ReactNode } from "react";
import { fetchUserGrants, putUserGrants } from "#/hub/access";
import {
  fetchAgentGrants,
  fetchAgentGroups,
  fetchTaskGrants,
  saveAgentGrants,
  saveTaskGrants,
  updateMemberRole,
  type AgentGroup,
  type NetworkMember,
} from "#/hub/account/api";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchOrg } from "#/hub/org/departments";
import { listProjects } from "#/hub/requirements/projects";
import "#/i18n/tables/members";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import {
  bulkToggle,
  filterAgents,
  grantableProjects,
  groupAgents,
  isGranted,
  pickableAgents,
  setAgentMode,
  setCanMessage,
  setProjectGrant,
  setTaskMode,
  toggleAgent,
  toggleGroup,
  type GrantableProject,
  type PickableAgent,
} from "./accessEdits";
import { readEditorState } from "./accessState";
import { AgentGroupList } from "./AgentGroupList";
import { withoutGroup } from "./agentGroupEdits";
import { scopeChoices, scopeDepartment, scopeErrorText, withAdminScope, type ScopeDepartment, type UserGrant } from "./adminScope";
import { saveSteps, type EditorState, type SaveStep } from "./grantPayloads";
import { canManageUsers, memberRowRights, offeredRoles, type Viewer } from "./memberRights";
import { runSaveSteps } from "./saveRun";

interface Loaded {
  state: EditorState;
  agents: PickableAgent[];
  groups: AgentGroup[] | null;
  projects: GrantableProject[];
  departments: ScopeDepartment[];
  // The member's whole grant list, null when the Hub gave none to edit.
  userGrants: UserGrant[] | null;
  scope: string | null;
}

type Phase = { kind: "loading" } | { kind: "failed"; reason: string } | { kind: "ready"; loaded: Loaded };

const reasonOf = (error: unknown) => (error instanceof Error && error.message ? error.message : String(error));
const isElevated = (role: string) => role === "owner" || role === "admin";

export interface MemberEditorProps {
  cfg: HubConfig;
  networkId: string;
  viewer: Viewer;
  managedDepartmentIds: readonly string[];
  member: NetworkMember;
  onClose: () => void;
  onSaved: () => void;
}

export function MemberEditor({ cfg, networkId, viewer, managedDepartmentIds, member, onClose, onSaved }: MemberEditorProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const rights = memberRowRights(viewer, member);
  const self = member.user_id === viewer.userId;
  const scopeEditable = canManageUsers(viewer) && !self && member.role !== "owner";
  const [phase, setPhase] = useState<Phase>({ kind: "loading" });
  const [edited, setEdited] = useState<EditorState | null>(null);
  const [scope, setScope] = useState<string | null>(null);
  const [query, setQuery] = useState("");
  const [by, setBy] = useState<"host" | "runtime" | "groups">("host");
  const [saving, setSaving] = useState(false);
  const [refusal, setRefusal] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const wide = typeof window === "undefined" || window.innerWidth >= 960;
  const name = member.display_name || member.username || member.user_id;

  useEffect(() => {
    let live = true;
    const scoped: HubConfig = { ...cfg, networkId };
    void (async () => {
      try {
        const role = member.role ?? "member";
        const [agentGrants, taskGrants, groups, nodes, projects, org, grants] = await Promise.all([
          rights.canEditAccess ? fetchAgentGrants(cfg, networkId, member.user_id) : null,
          rights.canEditAccess ? fetchTaskGrants(cfg, networkId, member.user_id) : null,
          rights.canEditAccess ? fetchAgentGroups(cfg, networkId) : null,
          rights.canEditAccess ? fetchHubNodes(scoped, { light: true }).catch(() => null) : null,
          rights.canEditAccess ? listProjects(scoped).catch(() => null) : null,
          scopeEditable ? fetchOrg(scoped, networkId).catch(() => null) : null,
          scopeEditable ? fetchUserGrants(scoped, member.user_id) : null,
        ]);
        const state = readEditorState(role, agentGrants, taskGrants, groups !== null, member.agent_access);
        const userGrants = grants && grants.ok ? grants.grants : null;
        const loaded: Loaded = {
          state,
          agents: pickableAgents(Array.isArray(nodes?.nodes) ? nodes.nodes : []),
          groups,
          projects: (projects ?? []).map((p) => ({ id: p.id, name: p.name, sort: p.sort, archived: p.archived })),
          departments: (org?.departments ?? []).map((d) => ({ id: d.id, name: d.name, parentId: d.parentId })),
          userGrants,
          scope: userGrants ? scopeDepartment(userGrants) : null,
        };
        if (!live) return;
        setPhase({ kind: "ready", loaded });
        setEdited(state);
        setScope(loaded.scope);
      } catch (error) {
        if (live) setPhase({ kind: "failed", reason: reasonOf(error) });
      }
    })();
    return () => {
      live = false;
    };
    // The member's identity and role decide what is read; a reload asks again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cfg, networkId, member.user_id, attempt]);

  const loaded = phase.kind === "ready" ? phase.loaded : null;
  const choices = useMemo(() => (loaded ? scopeChoices(loaded.departments, canManageUsers(viewer), managedDepartmentIds) : []), [loaded, viewer, managedDepartmentIds]);

  const save = useCallback(async () => {
    if (!loaded || !edited) return;
    if (edited.role === "admin" && scopeEditable && loaded.userGrants && scope === "") {
      setRefusal(t("users.scope.pick"));
      return;
    }
    setSaving(true);
    setRefusal(null);
    const steps: (SaveStep | { kind: "scope" })[] = saveSteps(loaded.state, edited, rights.canEditAccess);
    if (edited.role === "admin" && scopeEditable && loaded.userGrants && scope !== loaded.scope) steps.push({ kind: "scope" });
    const scoped: HubConfig = { ...cfg, networkId };
    const outcome = await runSaveSteps(steps, async (s) => {
      if (s.kind === "role") return updateMemberRole(cfg, networkId, member.user_id, s.role);
      if (s.kind === "taskGrants") return saveTaskGrants(cfg, networkId, member.user_id, s.body);
      if (s.kind === "agentGrants") return saveAgentGrants(cfg, networkId, member.user_id, s.body);
      // The whole list goes back with only the scope entry replaced.
      const fresh = await fetchUserGrants(scoped, member.user_id);
      if (!fresh.ok) throw new Error(scopeErrorText(fresh.error, t));
      const put = await putUserGrants(scoped, member.user_id, withAdminScope(fresh.grants, scope));
      if (!put.ok) throw new Error(scopeErrorText(put.error, t));
    });
    setSaving(false);
    if (!outcome.failed) {
      onSaved();
      return;
    }
    setRefusal(t("users.saveFailed", { reason: outcome.failed.reason }));
    setAttempt((n) => n + 1);
  }, [loaded, edited, scope, scopeEditable, rights.canEditAccess, cfg, networkId, member.user_id, onSaved, t]);

  const section = (title: string, testId: string, children: ReactNode) => (
    <section data-testid={testId} style={{ marginTop: 18 }}>
      <h3 style={{ margin: "0 0 8px", fontSize: 13, fontWeight: 650, color: c.textSecondary }}>{title}</h3>
      {children}
    </section>
  );
  const hint = (text: string, testId?: string) => (
    <p data-testid={testId} style={{ margin: "6px 0 0", fontSize: 12, lineHeight: 1.6, color: c.textMuted }}>
      {text}
    </p>
  );
  const chip = (active: boolean): CSSProperties => ({
    padding: "5px 12px",
    borderRadius: 999,
    border: `1px solid ${active ? c.accent : c.border}`,
    background: active ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent",
    color: active ? c.accent : c.text,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 12.5,
    cursor: "pointer",
  });
  const button: CSSProperties = { padding: "7px 16px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" };
  const listBox: CSSProperties = { border: `1px solid ${c.border}`, borderRadius: 10, maxHeight: 220, overflowY: "auto", padding: 4, marginTop: 8 };

  const agentRow = (agent: PickableAgent, state: EditorState) => {
    const grant = state.agents.grants.find((g) => g.node_id === agent.node_id);
    const viewerRole = state.role === "viewer";
    return (
      <li key={agent.node_id} data-testid="member-editor-agent" data-node-id={agent.node_id} style={{ display: "flex", alignItems: "center", gap: 10, padding: "6px 8px", borderRadius: 8 }}>
        <input
          type="checkbox"
          aria-label={agent.alias}
          data-testid="member-editor-agent-pick"
          checked={!!grant}
          onChange={() => setEdited({ ...state, agents: toggleAgent(state.agents, agent, state.role) })}
        />
        <span style={{ flex: 1, minWidth: 0, fontSize: 13, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
          {agent.display_name && agent.display_name !== agent.alias ? `${agent.display_name} · ` : ""}
          {agent.alias}
          <span style={{ marginLeft: 8, fontSize: 11.5, color: c.textMuted }}>{[agent.host, agent.runtime].filter(Boolean).join(" · ")}</span>
        </span>
        {grant ? (
          <label style={{ display: "flex", alignItems: "center", gap: 5, fontSize: 12, color: viewerRole ? c.textMuted : c.textSecondary }}>
            <input
              type="checkbox"
              data-testid="member-editor-agent-message"
              disabled={viewerRole}
              checked={!viewerRole && grant.can_message}
              onChange={(e) => setEdited({ ...state, agents: setCanMessage(state.agents, agent.node_id, e.target.checked) })}
            />
            {t("users.agents.canMessage")}
          </label>
        ) : null}
      </li>
    );
  };

  const agentsSection = (state: EditorState, l: Loaded) => {
    const shown = filterAgents(l.agents, query);
    const groups = by === "groups" ? [] : groupAgents(shown, by);
    const pickedCount = state.agents.grants.length;
    return section(
      t("users.section.agents"),
      "member-editor-agents",
      <>
        <div style={{ display: "flex", gap: 8 }}>
          <button type="button" data-testid="member-editor-agents-all" aria-pressed={state.agents.mode === "all"} style={chip(state.agents.mode === "all")} onClick={() => setEdited({ ...state, agents: setAgentMode(state.agents, "all", l.agents, state.role) })}>
            {t("users.agents.all")}
          </button>
          <button type="button" data-testid="member-editor-agents-granted" aria-pressed={state.agents.mode === "granted"} style={chip(state.agents.mode === "granted")} onClick={() => setEdited({ ...state, agents: setAgentMode(state.agents, "granted", l.agents, state.role) })}>
            {t("users.agents.mode.granted")}
          </button>
        </div>
        {hint(t(state.agents.mode === "all" ? "users.agents.allHint" : "users.agents.grantedHint"))}
        {state.agents.mode === "granted" ? (
          <>
            {state.role === "viewer" ? hint(t("users.agents.viewerHint")) : hint(t("users.agents.offHint"))}
            <div style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 10, flexWrap: "wrap" }}>
              <input
                type="search"
                data-testid="member-editor-agent-search"
                placeholder={t("users.agents.search")}
                value={query}
                onChange={(e) => setQuery(e.target.value)}
                style={{ flex: "1 1 180px", padding: "6px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 }}
              />
              {(["host", "runtime", ...(l.groups !== null ? ["groups"] : [])] as const).map((k) => (
                <button key={k} type="button" aria-pressed={by === k} style={chip(by === k)} onClick={() => setBy(k as typeof by)}>
                  {t(`users.agents.by.${k}`)}
                </button>
              ))}
              <span style={{ fontSize: 12, color: c.textMuted }}>{t("users.agents.picked", { count: pickedCount })}</span>
            </div>
            {by === "groups" && l.groups !== null ? (
              <>
                <AgentGroupList
                  cfg={cfg}
                  networkId={networkId}
                  groups={l.groups}
                  granted={new Set((state.agents.groupGrants ?? []).map((g) => g.group_id))}
                  pickedNodeIds={state.agents.grants.flatMap((g) => (g.node_id ? [g.node_id] : []))}
                  onToggle={(id) => setEdited({ ...state, agents: toggleGroup(state.agents, id, state.role) })}
                  onGroups={(groups, deleted) => {
                    const drop = (x: EditorState): EditorState => (deleted ? { ...x, agents: withoutGroup(x.agents, deleted) } : x);
                    setPhase({ kind: "ready", loaded: { ...l, groups, state: drop(l.state) } });
                    setEdited(drop(state));
                  }}
                />
                {hint(t("users.agents.groupsHint"))}
              </>
            ) : (
              <>
                <ul style={{ ...listBox, listStyle: "none", margin: "8px 0 0" }}>
                  {l.agents.length === 0 ? <li style={{ padding: 8, fontSize: 12.5, color: c.textMuted }}>{t("users.agents.none")}</li> : null}
                  {l.agents.length > 0 && shown.length === 0 ? <li style={{ padding: 8, fontSize: 12.5, color: c.textMuted }}>{t("users.agents.noMatch")}</li> : null}
                  {groups.map((g) => (
                    <li key={g.key || "-"}>
                      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 8px 2px", fontSize: 11.5, fontWeight: 600, color: c.textMuted }}>
                        <span style={{ flex: 1 }}>{g.key || t(by === "host" ? "users.agents.unknownHost" : "users.agents.unknownRuntime")}</span>
                        <button
                          type="button"
                          data-testid="member-editor-bulk"
                          onClick={() => setEdited({ ...state, agents: bulkToggle(state.agents, g.agents, state.role) })}
                          style={{ border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 11.5, cursor: "pointer" }}
                        >
                          {t("users.agents.selectAll")}
                          {g.agents.every((a) => isGranted(state.agents, a.node_id)) ? " ✓" : ""}
                        </button>
                      </div>
                      <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>{g.agents.map((a) => agentRow(a, state))}</ul>
                    </li>
                  ))}
                </ul>
                {hint(t("users.agents.bulkHint"))}
              </>
            )}
          </>
        ) : null}
      </>,
    );
  };

  const tasksSection = (state: EditorState, l: Loaded) => {
    const tasks = state.tasks;
    if (!tasks) return null;
    const projects = grantableProjects(l.projects, tasks);
    return section(
      t("users.section.tasks"),
      "member-editor-tasks",
      <>
        <div style={{ display: "flex", gap: 8 }}>
          <button type="button" data-testid="member-editor-tasks-all" aria-pressed={tasks.mode === "all"} style={chip(tasks.mode === "all")} onClick={() => setEdited({ ...state, tasks: setTaskMode(tasks, "all", projects) })}>
            {t("users.tasks.all")}
          </button>
          <button type="button" data-testid="member-editor-tasks-scoped" aria-pressed={tasks.mode === "scoped"} style={chip(tasks.mode === "scoped")} onClick={() => setEdited({ ...state, tasks: setTaskMode(tasks, "scoped", projects) })}>
            {t("users.tasks.scoped")}
          </button>
        </div>
        {hint(t(tasks.mode === "all" ? "users.tasks.allHint" : "users.tasks.scopedHint"))}
        {tasks.mode === "scoped" ? (
          <>
            <ul style={{ ...listBox, listStyle: "none", margin: "8px 0 0" }}>
              {projects.length === 0 ? <li style={{ padding: 8, fontSize: 12.5, color: c.textMuted }}>{t("users.tasks.noProjects")}</li> : null}
              {projects.map((p) => {
                const grant = tasks.projects.find((x) => x.project_id === p.id);
                const viewerRole = state.role === "viewer";
                return (
                  <li key={p.id} data-testid="member-editor-project" data-project-id={p.id} style={{ display: "flex", alignItems: "center", gap: 10, padding: "6px 8px" }}>
                    <input type="checkbox" aria-label={p.name} checked={!!grant} onChange={() => setEdited({ ...state, tasks: setProjectGrant(tasks, p.id, grant ? "none" : "view") })} />
                    <span style={{ flex: 1, fontSize: 13 }}>
                      {p.name}
                      {p.archived ? <span style={{ marginLeft: 8, fontSize: 11.5, color: c.textMuted }}>{t("users.tasks.archived")}</span> : null}
                    </span>
                    {grant ? (
                      <label style={{ display: "flex", alignItems: "center", gap: 5, fontSize: 12, color: viewerRole ? c.textMuted : c.textSecondary }}>
                        <input
                          type="checkbox"
                          data-testid="member-editor-project-edit"
                          disabled={viewerRole}
                          checked={!viewerRole && grant.can_edit}
                          onChange={(e) => setEdited({ ...state, tasks: setProjectGrant(tasks, p.id, e.target.checked ? "edit" : "view") })}
                        />
                        {t(!viewerRole && grant.can_edit ? "users.tasks.edit" : "users.tasks.view")}
                      </label>
                    ) : null}
                  </li>
                );
              })}
            </ul>
            {hint(t(state.role === "viewer" ? "users.tasks.viewerHint" : "users.tasks.offHint"))}
          </>
        ) : null}
      </>,
    );
  };

  const scopeSection = (l: Loaded) =>
    section(
      t("users.section.scope"),
      "member-editor-scope",
      <>
        <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
          <button type="button" data-testid="member-editor-scope-all" aria-pressed={scope === null} style={chip(scope === null)} onClick={() => setScope(null)}>
            {t("users.scope.all")}
          </button>
          <button type="button" data-testid="member-editor-scope-department" aria-pressed={scope !== null} style={chip(scope !== null)} onClick={() => setScope(scope ?? l.scope ?? "")}>
            {t("users.scope.department")}
          </button>
          {scope !== null ? (
            <select
              data-testid="member-editor-scope-select"
              aria-label={t("users.scope.choose")}
              value={scope}
              onChange={(e) => setScope(e.target.value)}
              style={{ padding: "5px 8px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 }}
            >
              <option value="">{t("users.scope.choose")}</option>
              {choices.map((d) => (
                <option key={d.id} value={d.id}>
                  {d.name}
                </option>
              ))}
              {scope && !choices.some((d) => d.id === scope) ? <option value={scope}>{scope}</option> : null}
            </select>
          ) : null}
        </div>
        {scope !== null && choices.length === 0 ? hint(t("users.scope.noDepartments")) : null}
        {hint(t("users.roleHint.admin"))}
      </>,
    );

  const roles = offeredRoles(viewer);
  const state = edited;
  return (
    <Modal label={t("users.editor.title", { name })} onClose={saving ? undefined : onClose} width={wide ? 880 : 560} testId="member-editor">
      <div style={{ display: "flex", flexDirection: "column", fontFamily: UI_FONT_FAMILY, height: rights.canEditAccess ? "min(720px, calc(100vh - 72px))" : undefined }}>
        <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
          <div style={{ flex: 1, minWidth: 0 }}>
            <h2 style={{ margin: 0, fontSize: 17, fontWeight: 650 }}>{t("users.editor.title", { name })}</h2>
            {member.username && member.display_name ? <div style={{ marginTop: 2, fontSize: 12, color: c.textMuted }}>@{member.username}</div> : null}
          </div>
        </div>
        {refusal ? (
          <div data-testid="member-editor-error" role="alert" style={{ marginTop: 12, padding: "9px 12px", borderRadius: 10, fontSize: 12.5, lineHeight: 1.6, color: c.failed, background: `color-mix(in srgb, ${c.failed} 9%, transparent)` }}>
            {refusal}
            <div style={{ color: c.textSecondary }}>{t("users.editor.refusedKept")}</div>
          </div>
        ) : null}
        <div style={{ flex: 1, minHeight: 0, overflowY: "auto", paddingRight: 4 }}>
          {phase.kind === "loading" ? <p style={{ fontSize: 13, color: c.textMuted }}>{t("users.editor.loading")}</p> : null}
          {phase.kind === "failed" ? (
            <p data-testid="member-editor-load-failed" style={{ fontSize: 13, color: c.failed }}>
              {t("users.editor.loadFailed", { reason: phase.reason })}{" "}
              <button type="button" style={{ ...button, padding: "3px 10px", fontSize: 12 }} onClick={() => setAttempt((n) => n + 1)}>
                {t("users.retry")}
              </button>
            </p>
          ) : null}
          {loaded && state ? (
            <>
              {section(
                t("users.section.role"),
                "member-editor-role",
                <>
                  {rights.canChangeRole ? (
                    <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
                      {roles.concat(roles.includes(state.role) ? [] : [state.role]).map((r) => (
                        <button key={r} type="button" data-testid={`member-editor-role-${r}`} aria-pressed={state.role === r} style={chip(state.role === r)} onClick={() => setEdited({ ...state, role: r })}>
                          {t(`users.role.${r}`)}
                        </button>
                      ))}
                    </div>
                  ) : (
                    <span style={{ fontSize: 13 }}>{t(`users.role.${state.role}`)}</span>
                  )}
                  {hint(isElevated(state.role) ? t("users.adminSeesAll") : t(`users.roleHint.${state.role === "viewer" ? "viewer" : "member"}`))}
                </>,
              )}
              {state.role === "admin" && scopeEditable && loaded.userGrants ? scopeSection(loaded) : null}
              {!isElevated(state.role) && rights.canEditAccess ? agentsSection(state, loaded) : null}
              {!isElevated(state.role) && rights.canEditAccess ? tasksSection(state, loaded) : null}
            </>
          ) : null}
        </div>
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 16, paddingTop: 12, borderTop: `1px solid ${c.border}` }}>
          <button type="button" data-testid="member-editor-cancel" disabled={saving} onClick={onClose} style={button}>
            {t("users.cancel")}
          </button>
          <button
            type="button"
            data-testid="member-editor-save"
            disabled={saving || !loaded}
            onClick={() => void save()}
            style={{ ...button, border: "none", background: c.accent, color: "#fff", fontWeight: 600, opacity: saving || !loaded ? 0.6 : 1 }}
          >
            {saving ? t("users.saving") : t("users.editor.save")}
          </button>
        </div>
      </div>
    </Modal>
  );
}
