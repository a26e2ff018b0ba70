// A member's access as the Hub answered it, read into the editor's state.
// Unknown shapes read as no grants rather than failing the editor.
import type { AgentGrant, EditorState } from "./grantPayloads";

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const listOf = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObj) : []);
const nonEmpty = (v: unknown): v is string => typeof v === "string" && v !== "";

// `groupsSupported` false: the Hub has no agent groups, the body leaves
// them out. `tasks` null: the Hub has no task grants.
export function readEditorState(role: string, agents: unknown, tasks: unknown, groupsSupported: boolean, fallbackAccess?: string): EditorState {
  const a = isObj(agents) ? agents : {};
  const mode = (a.agent_access ?? fallbackAccess) === "all" ? "all" : "granted";
  const grants: AgentGrant[] = [];
  for (const g of listOf(a.grants)) {
    const canMessage = g.can_message === true;
    if (nonEmpty(g.node_id)) grants.push({ node_id: g.node_id, can_message: canMessage });
    else if (nonEmpty(g.alias)) grants.push({ alias: g.alias, can_message: canMessage });
  }
  const groupGrants = groupsSupported
    ? listOf(a.group_grants)
        .filter((g) => nonEmpty(g.group_id))
        .map((g) => ({ group_id: g.group_id as string, can_message: g.can_message === true }))
    : null;
  let taskState: EditorState["tasks"] = null;
  if (isObj(tasks)) {
    taskState = {
      mode: tasks.task_access === "scoped" ? "scoped" : "all",
      projects: listOf(tasks.project_grants)
        .filter((p) => nonEmpty(p.project_id))
        .map((p) => ({ project_id: p.project_id as string, can_edit: p.can_edit === true })),
    };
  }
  return { role, agents: { mode, grants, groupGrants }, tasks: taskState };
}
