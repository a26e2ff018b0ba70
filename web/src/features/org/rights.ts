import type { AuthMe } from "#/hub/account/authMe";

// Whether the account may change the structure of the network: a Hub
// administrator, or the network's owner or an administrator of it.
export function canManageStructure(me: AuthMe | null, networkId: string): boolean {
  if (!me) return false;
  if (me.user?.role === "admin") return true;
  const row = (me.networks ?? []).find((n) => n?.network_id === networkId);
  return row?.member_role === "owner" || row?.member_role === "admin";
}
