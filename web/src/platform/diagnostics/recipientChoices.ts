import { preselectRecipient } from "./recipient";

export interface ChipNode {
  alias: string;
  label?: string;
  online?: boolean;
  assignable?: boolean;
}

export interface ChipSession {
  id: string;
  alias: string;
  title?: string;
  online?: boolean;
}

export interface RecipientChoice {
  key: string;
  alias: string;
  label: string;
  // Only an agent that takes tasks can receive the diagnostics.
  enabled: boolean;
  recent: boolean;
}

// The picker's rows: the last recipient first, then pinned conversations, then
// the rest in the order given; offline nodes and sessions are not offered.
export function recipientChoices(nodes: ChipNode[], sessions: ChipSession[], pinned: string[], lastAlias: string | undefined): RecipientChoice[] {
  const online = nodes.filter((n) => n.online !== false);
  const assignable = new Set(online.filter((n) => n.assignable !== false).map((n) => n.alias));
  const { recent } = preselectRecipient(online, lastAlias);
  const rows: RecipientChoice[] = [
    ...online.map((n) => ({ key: `node:${n.alias}`, alias: n.alias, label: n.label || n.alias, enabled: assignable.has(n.alias), recent: recent.includes(n.alias) })),
    ...sessions
      .filter((s) => s.online !== false)
      .map((s) => ({ key: `session:${s.id}`, alias: s.alias, label: s.title || s.alias, enabled: assignable.has(s.alias), recent: false })),
  ];
  const rank = (r: RecipientChoice) => (r.recent ? 0 : pinned.includes(r.alias) ? 1 : 2);
  return rows.map((r, i) => ({ r, i })).sort((a, b) => rank(a.r) - rank(b.r) || a.i - b.i).map(({ r }) => r);
}
