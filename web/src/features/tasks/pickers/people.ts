// Who a people picker offers, in what order and under which headers, and
// whether the choice may be confirmed. Pure, so the tables can pin the
// collation and the grouping.
import type { RequirementPerson } from "#/hub/requirements/people";
import { personKey, type Person } from "#/hub/requirements/rows";
import { localeOrder } from "#/hub/localeOrder";

export type PickerMode = "owner" | "participants";
// Which kinds a field takes: an owner on a two-role Hub is a human, the
// responsible agent a node, participants either.
export type PickerKinds = "any" | "user" | "node";

export interface Candidate {
  key: string;
  person: RequirementPerson;
  me: boolean;
  // The query matched the id, so the row shows it.
  idMatched: boolean;
}

export interface CandidateGroup {
  // "" for the humans' section and for agents when there is a single group.
  kind: "user" | "node";
  group: string;
  rows: Candidate[];
}

export interface CandidateList {
  // Both kinds present: the list carries the two headers.
  headed: boolean;
  groups: CandidateGroup[];
  count: number;
}

const SPLIT = /[\s/_\-:|·]+/;

// The agents' second-level header: a prefix word when the name has one,
// else the short name itself, else its first two characters.
export function nameGroup(name: string): string {
  const trimmed = name.trim();
  if (!trimmed) return "其他";
  const first = trimmed.split(SPLIT)[0] ?? "";
  if (first && first !== trimmed) return first;
  const chars = [...trimmed];
  return chars.length <= 2 ? trimmed : chars.slice(0, 2).join("");
}

const matchText = (p: RequirementPerson) => `${p.name} ${p.id}`.toLocaleLowerCase();

export function pickerCandidates(people: readonly RequirementPerson[], o: { query: string; meId: string | null; networkId: string; kinds: PickerKinds }): CandidateList {
  const q = o.query.trim().toLocaleLowerCase();
  const seen = new Set<string>();
  const rows: Candidate[] = [];
  for (const person of people) {
    const key = personKey(person);
    if (person.networkId !== o.networkId || seen.has(key)) continue;
    if (o.kinds !== "any" && person.kind !== o.kinds) continue;
    seen.add(key);
    if (q && !matchText(person).includes(q)) continue;
    rows.push({ key, person, me: person.kind === "user" && person.id === o.meId, idMatched: !!q && person.id.toLocaleLowerCase().includes(q) });
  }
  const byName = (a: Candidate, b: Candidate) => (a.me !== b.me ? (a.me ? -1 : 1) : localeOrder.compare(a.person.name, b.person.name) || localeOrder.compare(a.person.id, b.person.id));
  const users = rows.filter((r) => r.person.kind === "user").sort(byName);
  const nodes = rows.filter((r) => r.person.kind === "node").sort(byName);
  const groups: CandidateGroup[] = [];
  if (users.length) groups.push({ kind: "user", group: "", rows: users });
  const byGroup = new Map<string, Candidate[]>();
  for (const n of nodes) {
    const g = nameGroup(n.person.name);
    byGroup.set(g, [...(byGroup.get(g) ?? []), n]);
  }
  const names = [...byGroup.keys()].sort((a, b) => (a === "其他" ? 1 : b === "其他" ? -1 : localeOrder.compare(a, b)));
  for (const g of names) groups.push({ kind: "node", group: byGroup.size > 1 ? g : "", rows: byGroup.get(g)! });
  return { headed: users.length > 0 && nodes.length > 0, groups, count: rows.length };
}

// Chosen people the list no longer holds, or holds as unavailable.
export function staleChoices(chosen: readonly Person[], people: readonly RequirementPerson[]): string[] {
  const live = new Map(people.map((p) => [personKey(p), p]));
  return chosen.map(personKey).filter((k) => !live.has(k) || live.get(k)!.unavailable);
}

export type ConfirmRefusal = "noNetwork" | "stale" | "tooMany" | null;

export function canConfirm(mode: PickerMode, chosen: readonly Person[], people: readonly RequirementPerson[], networkId: string | null | undefined): ConfirmRefusal {
  if (!networkId) return "noNetwork";
  if (staleChoices(chosen, people).length) return "stale";
  if (mode === "owner" && chosen.length > 1) return "tooMany";
  return null;
}

// A click on a row: owner mode replaces or clears, participants toggle. An
// unavailable person can only be taken off.
export function pickPerson(mode: PickerMode, chosen: readonly Person[], person: RequirementPerson): Person[] {
  const key = personKey(person);
  const has = chosen.some((p) => personKey(p) === key);
  if (has) return chosen.filter((p) => personKey(p) !== key);
  if (person.unavailable) return [...chosen];
  const picked = { kind: person.kind, id: person.id };
  return mode === "owner" ? [picked] : [...chosen, picked];
}

export function emptyText(query: string, kinds: PickerKinds): string {
  if (query.trim()) return "没有匹配的人类或 Agent";
  if (kinds === "node") return "这个网络还没有 Agent";
  if (kinds === "user") return "这个网络还没有成员";
  return "这个网络还没有可选成员";
}

// The row's second line: role, presence when known, the id when matched.
export function subtitleParts(c: Candidate): string[] {
  const parts: string[] = [];
  if (c.person.kind === "user") parts.push(c.person.role === "admin" ? "管理员" : "成员");
  if (c.person.online) parts.push("在线");
  if (c.idMatched) parts.push(c.person.id);
  return parts;
}
