// The Hub plugins row of the provider area: whether the decision assistant
// is shown, and as what. Only owners and administrators configure plugins;
// a Hub that does not list the plugin among its capabilities has none.
export const DECISION_PLUGIN_CAPABILITY = "decision_assistant";

export type PluginEntry = { kind: "hidden" } | { kind: "unsupported" } | { kind: "readOnly"; on: boolean } | { kind: "configurable"; on: boolean };

export function decisionPluginEntry(input: { role: string | null; capabilities: readonly string[] | null; enabled: boolean | null }): PluginEntry {
  const admin = input.role === "owner" || input.role === "admin";
  // Until the capabilities are read, nothing is offered that may not exist.
  if (input.capabilities === null) return { kind: "hidden" };
  if (!input.capabilities.includes(DECISION_PLUGIN_CAPABILITY)) return admin ? { kind: "unsupported" } : { kind: "hidden" };
  const on = input.enabled === true;
  if (!admin) return input.role === null || input.role === "viewer" ? { kind: "hidden" } : { kind: "readOnly", on };
  return { kind: "configurable", on };
}
