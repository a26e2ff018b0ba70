import { pickDefaultNetworkId, type AuthMe } from "./authMe";

const nonBlank = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

const currentOf = (me: AuthMe): string | undefined => {
  const c = me.current_network;
  const id = typeof c === "object" && c !== null ? c.network_id : c;
  return nonBlank(id) ? id : undefined;
};

// The network a session should be on after a fresh who-am-I answer: the
// current one unless the Hub says otherwise or the user lost access to it.
// A Hub administrator may work in a network they are not listed in.
export function reconcileNetworkId(me: AuthMe | null | undefined, currentNetworkId: string | null | undefined): string | undefined {
  const current = nonBlank(currentNetworkId) ? currentNetworkId : undefined;
  if (!me) return current;
  const preferred = pickDefaultNetworkId(me);
  if (!preferred || preferred === current) return current;
  if (currentOf(me)) return preferred;
  const listed = (Array.isArray(me.networks) ? me.networks : []).filter((n) => nonBlank(n?.network_id));
  if (listed.length === 0) return current;
  if (!current) return preferred;
  const row = listed.find((n) => n.network_id === current);
  if (!row) return me.user?.role === "admin" ? current : preferred;
  if (listed.some((n) => n.agent_access === "granted") && row.agent_access !== "granted") return preferred;
  return current;
}
