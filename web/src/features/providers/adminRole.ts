// The signed-in user's standing in the network, from the who-am-I reply: a
// Hub-wide administrator counts as an administrator of every network.
import type { AuthMe } from "#/hub/account/authMe";

export function networkRole(me: AuthMe | null | undefined, networkId: string | null | undefined): string | null {
  if (!me) return null;
  if (me.user?.role === "admin") return "admin";
  const id = networkId?.trim();
  const row = id ? me.networks?.find((n) => n.network_id === id) : undefined;
  return row?.member_role?.trim() || null;
}

export const canAdminister = (role: string | null): boolean => role === "owner" || role === "admin";

// Shared configurations are saved by the network owner. A Hub-wide
// administrator is not refused here: the Hub answers for its own rule.
export function canSaveShared(me: AuthMe | null | undefined, networkId: string | null | undefined): boolean | null {
  if (!me) return null;
  if (me.user?.role === "admin") return true;
  const id = networkId?.trim();
  const row = id ? me.networks?.find((n) => n.network_id === id) : undefined;
  return row?.member_role?.trim() === "owner";
}
