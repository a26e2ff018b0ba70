// "@" mentions in the composer: when the list opens, which agents it offers
// and in which order, and what choosing one inserts.

export interface MentionAgent {
  alias: string;
  label: string;
  description: string;
  role?: string;
  online: boolean;
}

export interface OpenMention {
  start: number; // index of the "@"
  query: string;
}

// E-mail-like text ("a@b") must not open the list; Chinese text before "@" may.
const BLOCKING = /[A-Za-z0-9._+-]/;

export function openMention(text: string, cursor: number): OpenMention | null {
  for (let i = cursor - 1; i >= 0; i--) {
    const ch = text[i];
    if (/\s/.test(ch)) return null;
    if (ch !== "@") continue;
    const before = i > 0 ? text[i - 1] : "";
    if (before === "\\" || (before && BLOCKING.test(before))) return null;
    return { start: i, query: text.slice(i + 1, cursor) };
  }
  return null;
}

interface SessionLike {
  alias?: unknown;
  status?: unknown;
  node_id?: unknown;
}
interface NodeLike {
  alias?: unknown;
  display_name?: unknown;
  name?: unknown;
  description?: unknown;
  role?: unknown;
  kind?: unknown;
  node_kind?: unknown;
}

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const firstLine = (v: unknown) => (text(v).split("\n").find((l) => l.trim()) ?? "").trim().slice(0, 80);

export function mergeMentionAgents(sessions: readonly SessionLike[], nodes: readonly NodeLike[]): MentionAgent[] {
  const online = new Set(sessions.filter((s) => text(s.alias) && text(s.status).toLowerCase() !== "offline").map((s) => text(s.alias)));
  const out = new Map<string, MentionAgent>();
  for (const n of nodes) {
    const alias = text(n.alias);
    const kind = text(n.kind) || text(n.node_kind);
    if (!alias || kind === "host-supervisor" || out.has(alias)) continue;
    out.set(alias, { alias, label: text(n.display_name) || text(n.name) || alias, description: firstLine(n.description), role: text(n.role) || undefined, online: online.has(alias) });
  }
  for (const s of sessions) {
    const alias = text(s.alias);
    if (alias && !out.has(alias)) out.set(alias, { alias, label: alias, description: "", online: online.has(alias) });
  }
  return [...out.values()];
}

const collator = new Intl.Collator("zh");

export function mentionRank(agent: MentionAgent, q: string): number {
  const alias = agent.alias.toLowerCase();
  if (alias.startsWith(q)) return 0;
  if (alias.includes(q)) return 1;
  if (agent.label.toLowerCase().includes(q)) return 2;
  if (agent.description.toLowerCase().includes(q)) return 3;
  return -1;
}

export function mentionCandidates(agents: readonly MentionAgent[], query: string): MentionAgent[] {
  const q = query.toLowerCase();
  return agents
    .map((a) => ({ a, rank: mentionRank(a, q) }))
    .filter((x) => x.rank >= 0)
    .sort((x, y) => Number(y.a.online) - Number(x.a.online) || x.rank - y.rank || collator.compare(x.a.alias, y.a.alias))
    .map((x) => x.a);
}

export function applyMention(text: string, mention: OpenMention, cursor: number, alias: string): { text: string; cursor: number } {
  const after = text.slice(cursor);
  const insert = "@" + alias + (/^\s/.test(after) ? "" : " ");
  return { text: text.slice(0, mention.start) + insert + after, cursor: mention.start + insert.length };
}
