// A department's group chat as plain rules: who is shown in it and how they
// got there, who may be taken out here, who may be added by hand, and what a
// group name may be.
import type { GroupMember } from "#/hub/groups";
import { localeOrder } from "#/hub/localeOrder";
import { personName, type PanelPerson } from "./departmentPanel";

export const GROUP_NAME_MAX = 40;

export interface GroupMemberRow {
  userId: string;
  name: string;
  // Joined through the department tree: only a move takes them out.
  viaDepartment: boolean;
  removable: boolean;
}

// People who joined through the department first, then those added by
// hand; by name within each. Only hand-added people are removed here, and
// only by someone who manages the group.
export function groupMemberRows(members: readonly GroupMember[], people: readonly PanelPerson[], canManage: boolean): GroupMemberRow[] {
  const byId = new Map(people.map((p) => [p.user_id, p]));
  const seen = new Set<string>();
  const rows: GroupMemberRow[] = [];
  for (const m of members) {
    if (seen.has(m.user_id)) continue;
    seen.add(m.user_id);
    const viaDepartment = m.source === "department";
    const name = personName(byId.get(m.user_id) ?? { user_id: m.user_id, username: m.username, display_name: m.display_name }, m.user_id);
    rows.push({ userId: m.user_id, name, viaDepartment, removable: canManage && !viaDepartment });
  }
  return rows.sort((a, b) => Number(b.viaDepartment) - Number(a.viaDepartment) || localeOrder.compare(a.name, b.name));
}

// The network's people not yet in the group, by name.
export function groupAddCandidates(members: readonly GroupMember[], people: readonly PanelPerson[]): PanelPerson[] {
  const inside = new Set(members.map((m) => m.user_id));
  return people.filter((p) => !inside.has(p.user_id)).sort((a, b) => localeOrder.compare(personName(a, a.user_id), personName(b, b.user_id)));
}

// A rename needs a name; creating may leave it empty (the Hub names the
// group after the department). Length in characters, never split pairs.
export function groupNameProblem(name: string, required: boolean): "empty" | "long" | null {
  const n = Array.from(name.trim()).length;
  if (n === 0) return required ? "empty" : null;
  return n > GROUP_NAME_MAX ? "long" : null;
}
