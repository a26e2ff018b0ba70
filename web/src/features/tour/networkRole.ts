// Whether the user owns the network the window works in, from who-am-I.
import { pickDefaultNetworkId, type AuthMe } from "#/hub/account/authMe";
import type { NetworkRole } from "./cardContent";

export function networkRoleOf(me: AuthMe, networkId: string | undefined): NetworkRole {
  const id = networkId && networkId.trim() !== "" ? networkId : pickDefaultNetworkId(me);
  const network = (Array.isArray(me.networks) ? me.networks : []).find((n) => n?.network_id === id);
  return network?.member_role === "owner" ? "owner" : "other";
}
