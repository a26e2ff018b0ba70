// Deleting a vault key: who still holds it (read from its grants before
// asking), and what the confirmation and the Hub's answer read.
import type { SecretGrant } from "#/hub/secrets/batch";
import { t } from "#/i18n/translate";
import "./texts";

// Targets whose grant of the key is not yet revoked (active, pending or
// still being cleared), named by their alias where the node list knows it.
export function keyHolders(grants: readonly SecretGrant[], key: string, names: ReadonlyMap<string, string>): string[] {
  const out = new Set<string>();
  for (const g of grants) {
    if (g.vault_key !== key || g.status === "revoked") continue;
    const name = names.get(g.target_id) ?? g.target_id;
    out.add(g.target_type === "daemon" ? name + t("grants.machine") : name);
  }
  return [...out];
}

// Null holders: the grants could not be read.
export function deleteHoldersText(holders: readonly string[] | null): string {
  if (holders === null) return t("vault.delete.holdersUnknown");
  if (holders.length === 0) return t("vault.delete.holdersNone");
  return t("vault.delete.holders", { count: holders.length, names: holders.join(t("vault.delete.joiner")) });
}

export function deleteResultText(name: string, revoked: number, notified: number): string {
  return revoked > 0 || notified > 0 ? t("vault.delete.doneRevoked", { name, revoked, notified }) : t("vault.delete.done", { name });
}
