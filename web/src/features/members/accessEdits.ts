// The member editor's edits of agent and task access, as pure steps over the
// editor state. The save compares the result with the loaded state, so each
// step only has to produce the state the user sees.
import { localeOrder } from "#/hub/localeOrder";
import type { AgentAccessState, AgentGrant, TaskAccessState } from "./grantPayloads";

export interface PickableAgent {
  node_id: string;
  alias: string;
  display_name: string;
  host: string;
  runtime: string;
}

type Obj = Record<string, unknown>;
const str = (v: unknown) => (typeof v === "string" ? v.trim() : "");

// Host supervisors are no agents one grants, and an agent without an alias
// cannot be named in a grant the Hub keeps across re-registrations.
export function pickableAgents(nodes: readonly unknown[]): PickableAgent[] {
  const out: PickableAgent[] = [];
  const seen = new Set<string>();
  for (const n of nodes) {
    if (typeof n !== "object" || n === null) continue;
    const o = n as Obj;
    const id = str(o.node_id);
    const alias = str(o.alias);
    if (!id || !alias || str(o.role) === "host_supervisor" || seen.has(id)) continue;
    seen.add(id);
    out.push({ node_id: id, alias, display_name: str(o.display_name), host: str(o.hostname) || str(o.host), runtime: str(o.runtime) || str(o.agent_type) });
  }
  return out.sort((a, b) => localeOrder.compare(a.alias, b.alias) || (a.node_id < b.node_id ? -1 : a.node_id > b.node_id ? 1 : 0));
}

export function filterAgents(agents: readonly PickableAgent[], query: string): PickableAgent[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...agents];
  return agents.filter((a) => [a.alias, a.display_name, a.host, a.runtime].some((f) => f.toLowerCase().includes(q)));
}

const grantOf = (agent: PickableAgent, role: string): AgentGrant => ({ node_id: agent.node_id, can_message: role !== "viewer" });

// From "all" to "granted" every pickable agent starts selected, so that the
// switch itself takes nothing away; the user then unticks.
export function setAgentMode(state: AgentAccessState, mode: AgentAccessState["mode"], pickable: readonly PickableAgent[], role: string): AgentAccessState {
  if (mode === state.mode) return state;
  if (mode === "granted" && state.mode === "all") {
    const have = new Set(state.grants.map((g) => g.node_id).filter(Boolean));
    return { ...state, mode, grants: [...state.grants, ...pickable.filter((a) => !have.has(a.node_id)).map((a) => grantOf(a, role))] };
  }
  return { ...state, mode };
}

export const isGranted = (state: AgentAccessState, nodeId: string) => state.grants.some((g) => g.node_id === nodeId);

export function toggleAgent(state: AgentAccessState, agent: PickableAgent, role: string): AgentAccessState {
  if (isGranted(state, agent.node_id)) return { ...state, grants: state.grants.filter((g) => g.node_id !== agent.node_id) };
  return { ...state, grants: [...state.grants, grantOf(agent, role)] };
}

export function setCanMessage(state: AgentAccessState, nodeId: string, canMessage: boolean): AgentAccessState {
  return { ...state, grants: state.grants.map((g) => (g.node_id === nodeId ? { ...g, can_message: canMessage } : g)) };
}

// A bulk pick of a group of agents: when all of them are selected it
// unticks them all, otherwise it adds the missing ones.
export function bulkToggle(state: AgentAccessState, agents: readonly PickableAgent[], role: string): AgentAccessState {
  if (agents.length === 0) return state;
  const ids = new Set(agents.map((a) => a.node_id));
  if (agents.every((a) => isGranted(state, a.node_id))) return { ...state, grants: state.grants.filter((g) => !g.node_id || !ids.has(g.node_id)) };
  return { ...state, grants: [...state.grants, ...agents.filter((a) => !isGranted(state, a.node_id)).map((a) => grantOf(a, role))] };
}

export function toggleGroup(state: AgentAccessState, groupId: string, role: string): AgentAccessState {
  if (state.groupGrants === null) return state;
  const has = state.groupGrants.some((g) => g.group_id === groupId);
  return {
    ...state,
    groupGrants: has ? state.groupGrants.filter((g) => g.group_id !== groupId) : [...state.groupGrants, { group_id: groupId, can_message: role !== "viewer" }],
  };
}

// Picker groups by machine or by runtime: named groups in collation order,
// the unnamed one last.
export function groupAgents(agents: readonly PickableAgent[], by: "host" | "runtime"): { key: string; agents: PickableAgent[] }[] {
  const groups = new Map<string, PickableAgent[]>();
  for (const a of agents) {
    const key = by === "host" ? a.host : a.runtime;
    groups.set(key, [...(groups.get(key) ?? []), a]);
  }
  return [...groups.entries()]
    .sort(([a], [b]) => (a === "" ? 1 : b === "" ? -1 : localeOrder.compare(a, b)))
    .map(([key, list]) => ({ key, agents: list }));
}

export interface GrantableProject {
  id: string;
  name: string;
  sort: number;
  archived: boolean;
}

// The non-archived projects and any archived one already granted, so that a
// grant never silently vanishes from the list.
export function grantableProjects(projects: readonly GrantableProject[], state: TaskAccessState | null): GrantableProject[] {
  const granted = new Set(state?.projects.map((p) => p.project_id) ?? []);
  return projects
    .filter((p) => !p.archived || granted.has(p.id))
    .sort((a, b) => a.sort - b.sort || localeOrder.compare(a.name, b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

// To "related only" with nothing picked yet: every open project, view-only.
export function setTaskMode(state: TaskAccessState, mode: TaskAccessState["mode"], projects: readonly GrantableProject[]): TaskAccessState {
  if (mode === state.mode) return state;
  if (mode === "scoped" && state.projects.length === 0) {
    return { mode, projects: projects.filter((p) => !p.archived).map((p) => ({ project_id: p.id, can_edit: false })) };
  }
  return { ...state, mode };
}

// A project's grant: absent, view-only or editable.
export function setProjectGrant(state: TaskAccessState, projectId: string, level: "none" | "view" | "edit"): TaskAccessState {
  const rest = state.projects.filter((p) => p.project_id !== projectId);
  if (level === "none") return { ...state, projects: rest };
  const at = state.projects.findIndex((p) => p.project_id === projectId);
  const entry = { project_id: projectId, can_edit: level === "edit" };
  if (at < 0) return { ...state, projects: [...rest, entry] };
  return { ...state, projects: state.projects.map((p) => (p.project_id === projectId ? entry : p)) };
}
