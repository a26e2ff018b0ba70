// The owner and lead-agent pickers of one team: the owner is one of the
// network's members, the lead one of the team's own agents. A current
// choice the lists no longer hold (a member who left, an agent moved out)
// stays selectable under its id, so the picker never shows a wrong value.
import { localeOrder } from "#/hub/localeOrder";
import type { AgentTeam } from "#/hub/teams";
import type { TeamAgent } from "./teamTree";

export interface PickerPerson {
  user_id: string;
  username?: string;
  display_name?: string;
}

export interface Choice {
  id: string;
  label: string;
}

const personLabel = (p: PickerPerson) => p.display_name || p.username || p.user_id;

export function ownerChoices(team: AgentTeam, people: readonly PickerPerson[]): Choice[] {
  const out = people.filter((p) => p.user_id).map((p) => ({ id: p.user_id, label: personLabel(p) }));
  out.sort((a, b) => localeOrder.compare(a.label, b.label));
  if (team.ownerUserId && !out.some((c) => c.id === team.ownerUserId)) out.push({ id: team.ownerUserId, label: team.ownerUserId });
  return out;
}

// Empty when the team has no agents of its own (and no lead to keep).
export function leadChoices(team: AgentTeam, own: readonly TeamAgent[]): Choice[] {
  const out = own.map((a) => ({ id: a.node_id, label: a.display_name && a.display_name !== a.alias ? `${a.display_name} · ${a.alias}` : a.alias || a.node_id }));
  if (team.lead && !out.some((c) => c.id === team.lead)) out.push({ id: team.lead, label: team.lead });
  return out;
}
