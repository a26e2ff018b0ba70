// Whether the signed-in account owns the network whose vault is shown. Only
// the network membership counts: a Hub-wide administrator who does not own
// the network still sees names only. Null while the answer is not known, in
// which case the screen offers the writes and the Hub's refusal decides.
import type { AuthMe } from "#/hub/account/authMe";

export function ownsVaultNetwork(me: AuthMe | null | undefined, networkId: string | null | undefined): boolean | null {
  const id = networkId?.trim();
  if (!me || !id || !Array.isArray(me.networks)) return null;
  const row = me.networks.find((n) => n?.network_id === id);
  const role = typeof row?.member_role === "string" ? row.member_role.trim() : "";
  return role === "" ? null : role === "owner";
}
