// What a project's direction sync sends to its nodes, and which nodes take
// part in a project.
import { localeOrder } from "#/hub/localeOrder";
import { projectDescendants, type ProjectTree } from "./projectRules";
import type { SideTask } from "./sideFilter";

export const BROADCAST_DOC_MAX_CHARS = 2400;

export interface BroadcastSource {
  id: string;
  name: string;
  goal: string | null;
  parentGoal: string | null;
  doc: string;
}

// Null when there is nothing to align on: neither a goal nor a document.
export function broadcastText(p: BroadcastSource): string | null {
  const goal = p.goal?.trim() ?? "";
  const parentGoal = p.parentGoal?.trim() ?? "";
  const doc = p.doc.trim();
  if (!goal && !doc) return null;
  const lines = [`【项目大目标同步 · ${p.name}】`];
  if (parentGoal) lines.push(`上级项目目标：${parentGoal}`);
  if (goal) lines.push(`项目大目标：${goal}`);
  if (doc) {
    const points = [...doc];
    const body =
      points.length > BROADCAST_DOC_MAX_CHARS
        ? `${points.slice(0, BROADCAST_DOC_MAX_CHARS).join("")}\n…（正文较长已截断，完整文档请调 projects_list(id="${p.id}") 查看）`
        : doc;
    lines.push("", "项目方向文档：", body);
  }
  lines.push(
    "",
    `说明：此消息用于对齐「${p.name}」的大目标与方向边界，无需立即改动代码；后续处理该项目任务时请以此为准（随时可调用 projects_list(id="${p.id}") 查阅最新全文）。读完简短回复「收到」即可。`,
  );
  return lines.join("\n");
}

export interface NodeName {
  kind: "user" | "node";
  id: string;
  name: string;
}

export interface ParticipatingNode {
  // The alias a task message goes to.
  alias: string;
  active: number;
}

// Agent owners and node participants of the open tasks in the project and
// its sub-projects, named by the people list (else by the legacy assignee of
// a task whose agent owner the list does not know), most active first.
export function participatingNodes(
  tasks: readonly SideTask[],
  tree: ProjectTree,
  projectId: string,
  people: readonly NodeName[],
): ParticipatingNode[] {
  const inProject = projectDescendants(tree, projectId);
  const names = new Map(people.filter((p) => p.kind === "node").map((p) => [p.id, p.name]));
  const active = new Map<string, number>();
  for (const task of tasks) {
    if (task.archived || (task.column !== "pool" && task.column !== "doing")) continue;
    if (!task.projectId || !inProject.has(task.projectId)) continue;
    const aliases = new Set<string>();
    if (task.agentOwner?.kind === "node") {
      const named = names.get(task.agentOwner.id) ?? task.assignee?.trim();
      if (named) aliases.add(named);
    }
    for (const p of task.participants ?? []) {
      const named = p.kind === "node" ? names.get(p.id) : undefined;
      if (named) aliases.add(named);
    }
    for (const alias of aliases) active.set(alias, (active.get(alias) ?? 0) + 1);
  }
  return [...active]
    .map(([alias, n]) => ({ alias, active: n }))
    .sort((a, b) => b.active - a.active || localeOrder.compare(a.alias, b.alias));
}

export interface BroadcastResult {
  ok: number;
  failed: number;
}

// One send per node, one after another, each with a request id of its own
// (the sender makes one per call). A failed send is counted, never repeated.
export async function runBroadcast(
  aliases: readonly string[],
  text: string,
  send: (alias: string, text: string) => Promise<{ ok?: boolean } | unknown>,
): Promise<BroadcastResult> {
  const result = { ok: 0, failed: 0 };
  for (const alias of aliases) {
    try {
      const reply = (await send(alias, text)) as { ok?: boolean } | null;
      if (reply && typeof reply === "object" && reply.ok === false) result.failed++;
      else result.ok++;
    } catch {
      result.failed++;
    }
  }
  return result;
}
