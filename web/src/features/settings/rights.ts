// Whether the signed-in user may manage users: a Hub administrator, or an
// owner or admin of the current network.
import type { AuthMe } from "#/hub/account/authMe";

export function canManageUsers(me: AuthMe | null | undefined, networkId: string | undefined): boolean {
  if (!me) return false;
  if (me.user?.role === "admin") return true;
  const current = typeof me.current_network === "string" ? me.current_network : me.current_network?.network_id;
  const id = networkId || current;
  const network = me.networks?.find((n) => n.network_id === id);
  return network?.member_role === "owner" || network?.member_role === "admin";
}
