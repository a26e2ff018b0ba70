// Who a message's avatar stands for, and which node or member of the
// network that is. A name or id that fits more than one, or ids that point
// two ways at once, stay unresolved: showing the wrong sender's card is
// worse than showing none.
import type { ChatRow } from "../model/chatRow";

export interface AvatarAuthor {
  nodeId?: string;
  userId?: string;
  name?: string;
}

export type AvatarPart = "question" | "reply";

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

// An outgoing row is the agent's own send to another agent: its reply
// part comes from that other agent.
export function messageAvatarAuthor(row: ChatRow, part: AvatarPart, ctx: { alias: string; userId: string; outgoing: boolean }): AvatarAuthor | null {
  if (part === "reply") {
    if (ctx.outgoing && text(row.to_node_id)) return { nodeId: text(row.to_node_id) };
    const name = (ctx.outgoing && text(row.to_name)) || text(ctx.alias);
    return name ? { name } : null;
  }
  if (row._localId) return ctx.userId ? { userId: ctx.userId } : null;
  if (text(row.from_node_id)) return { nodeId: text(row.from_node_id) };
  const name = text(row.from_name);
  return name && name !== "api" ? { name } : null;
}

export interface SenderNode {
  node_id?: unknown;
  alias?: unknown;
  [field: string]: unknown;
}

export interface SenderMember {
  userId: string;
  username: string;
  displayName: string;
}

export type AvatarTarget = { kind: "node"; node: SenderNode } | { kind: "member"; member: SenderMember };

const single = <T>(list: T[]): T | null => (list.length === 1 ? list[0] : null);

export function messageAvatarTarget(author: AvatarAuthor | null, nodes: readonly SenderNode[], members: readonly SenderMember[]): AvatarTarget | null {
  if (!author) return null;
  if (author.nodeId && author.userId) return null;
  if (author.nodeId) {
    const node = single(nodes.filter((n) => text(n.node_id) === author.nodeId));
    return node ? { kind: "node", node } : null;
  }
  if (author.userId) {
    const member = single(members.filter((m) => m.userId === author.userId));
    return member ? { kind: "member", member } : null;
  }
  const name = text(author.name);
  if (!name) return null;
  const byAlias = nodes.filter((n) => text(n.alias) === name);
  const byUser = members.filter((m) => m.username === name);
  if (byAlias.length + byUser.length !== 1) return null;
  return byAlias.length ? { kind: "node", node: byAlias[0] } : { kind: "member", member: byUser[0] };
}

export interface DepartmentRef {
  id: string;
  name: string;
  parentId: string | null;
}

// The department's path from the top, " / " between names; a loop in the
// parents ends the walk instead of hanging it.
export function departmentPath(id: string, departments: readonly DepartmentRef[]): string | null {
  const byId = new Map(departments.map((d) => [d.id, d]));
  const names: string[] = [];
  const seen = new Set<string>();
  for (let at = byId.get(id); at && !seen.has(at.id); at = at.parentId ? byId.get(at.parentId) : undefined) {
    seen.add(at.id);
    names.unshift(at.name);
  }
  return names.length ? names.join(" / ") : null;
}
