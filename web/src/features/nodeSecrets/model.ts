// The node page's secrets section: which stores it reads, the key names a
// node reports holding itself, and the Hub link line.
import { t } from "#/i18n/translate";
import type { SecretScope } from "#/hub/nodeSecrets/snapshot";
import "./texts";

export const CLIENT_SECRET_KEYS_MAX = 50;
const REPORTED_KEY = /^[A-Z_][A-Z0-9_]{0,63}$/;

// The names a node reports, from a list or a JSON text of one: distinct
// valid names, sorted, at most 50. "none" when nothing valid is left,
// "unknown" when the value cannot be read at all.
export function reportedSecretKeys(value: unknown): string[] | "none" | "unknown" {
  let list: unknown = value;
  if (typeof value === "string") {
    try {
      list = JSON.parse(value);
    } catch {
      return "unknown";
    }
  }
  if (!Array.isArray(list)) return "unknown";
  const keys = [...new Set(list.filter((k): k is string => typeof k === "string" && REPORTED_KEY.test(k)))].sort().slice(0, CLIENT_SECRET_KEYS_MAX);
  return keys.length > 0 ? keys : "none";
}

// The line about how the node reaches the Hub; null when it says nothing.
export function hubLinkText(transport: unknown): string | null {
  if (typeof transport !== "string" || transport.trim() === "") return null;
  const value = transport.trim();
  if (value === "loopback") return t("nodeSecretsPanel.link.loopback");
  if (value === "https") return t("nodeSecretsPanel.link.https");
  if (value === "plain") return t("nodeSecretsPanel.link.plain");
  return t("nodeSecretsPanel.link.unknown", { value: Array.from(value).slice(0, 20).join("") });
}

export interface PanelScopes {
  // The store the section writes to: the machine's when a daemon supervises
  // the node, else the node's own.
  page: SecretScope;
  // The node's own store, read beside the machine's for a supervised node
  // that can hold keys of its own.
  node: SecretScope | null;
  independent: boolean;
}

export function panelScopes(networkId: string, nodeId: string, daemonId: string, nodeHoldsOwnKeys: boolean): PanelScopes | null {
  if (!networkId || !nodeId) return null;
  const own: SecretScope = { networkId, nodeId };
  if (!daemonId) return { page: own, node: null, independent: true };
  return { page: { networkId, daemonId }, node: nodeHoldsOwnKeys ? own : null, independent: false };
}
