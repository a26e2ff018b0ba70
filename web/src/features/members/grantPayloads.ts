// The bodies of a member's access writes, and which writes a save sends.
// Built from the edited state and from the loaded state alike: comparing the
// two bodies tells what changed.

export interface AgentGrant {
  node_id?: string;
  alias?: string;
  can_message: boolean;
}

export interface AgentAccessState {
  mode: "all" | "granted";
  grants: readonly AgentGrant[];
  // Null when the Hub has no agent groups: the body then leaves them out.
  groupGrants: readonly { group_id: string; can_message: boolean }[] | null;
}

export interface TaskAccessState {
  mode: "all" | "scoped";
  projects: readonly { project_id: string; can_edit: boolean }[];
}

const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function agentGrantBody(state: AgentAccessState, role: string) {
  const viewer = role === "viewer";
  const withNode = state.grants.filter((g) => g.node_id).sort((a, b) => byCodeUnits(a.node_id!, b.node_id!));
  const aliasOnly = state.grants.filter((g) => !g.node_id && g.alias);
  const body: Record<string, unknown> = {
    agent_access: state.mode,
    grants: [
      ...withNode.map((g) => ({ node_id: g.node_id!, can_message: !viewer && g.can_message })),
      ...aliasOnly.map((g) => ({ alias: g.alias!, can_message: !viewer && g.can_message })),
    ],
  };
  if (state.groupGrants !== null) {
    body.group_grants = [...state.groupGrants]
      .sort((a, b) => byCodeUnits(a.group_id, b.group_id))
      .map((g) => ({ group_id: g.group_id, can_message: !viewer && g.can_message }));
  }
  return body;
}

export function taskGrantBody(state: TaskAccessState, role: string) {
  const viewer = role === "viewer";
  return {
    task_access: state.mode,
    project_grants: [...state.projects]
      .sort((a, b) => byCodeUnits(a.project_id, b.project_id))
      .map((p) => ({ project_id: p.project_id, can_edit: !viewer && p.can_edit })),
  };
}

export interface EditorState {
  role: string;
  agents: AgentAccessState;
  tasks: TaskAccessState | null;
}

export type SaveStep = { kind: "role"; role: string } | { kind: "taskGrants"; body: object } | { kind: "agentGrants"; body: object };

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

// The writes of one save, in the order they are sent: role, task grants,
// agent grants. The edited body carries the new role's read-only flags and
// the loaded one the old role's, so a member turned viewer also rewrites the
// project grants that could edit.
export function saveSteps(loaded: EditorState, edited: EditorState, canEditAccess: boolean): SaveStep[] {
  const steps: SaveStep[] = [];
  if (edited.role !== loaded.role) steps.push({ kind: "role", role: edited.role });
  const elevated = edited.role === "owner" || edited.role === "admin";
  if (canEditAccess && !elevated && edited.tasks && loaded.tasks) {
    const body = taskGrantBody(edited.tasks, edited.role);
    if (!same(body, taskGrantBody(loaded.tasks, loaded.role))) steps.push({ kind: "taskGrants", body });
  }
  if (canEditAccess && !elevated) {
    const body = agentGrantBody(edited.agents, edited.role);
    const becameViewer = edited.role === "viewer" && loaded.role !== "viewer";
    if (becameViewer || !same(body, agentGrantBody(loaded.agents, loaded.role))) steps.push({ kind: "agentGrants", body });
  }
  return steps;
}
