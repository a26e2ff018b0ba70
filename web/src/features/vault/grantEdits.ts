// Editing which targets hold a key: the ticked targets against the grants
// in force give the grants to create and the ones to revoke. A target that
// keeps its grant is left alone, so saving twice changes nothing.
import { grantInForce, type SecretGrant } from "#/hub/secrets/batch";

export type TargetType = "node" | "daemon";

export const targetKey = (type: TargetType, id: string) => `${type}:${id}`;

export interface GrantEdit {
  add: Array<{ target_type: TargetType; target_id: string }>;
  revoke: string[];
}

export function grantsOfKey(grants: readonly SecretGrant[], key: string, envName: string, now: number): SecretGrant[] {
  return grants.filter((g) => g.vault_key === key && (g.target_env_name || g.vault_key) === envName && grantInForce(g, now));
}

export function tickedFromGrants(grants: readonly SecretGrant[]): Set<string> {
  return new Set(grants.map((g) => targetKey(g.target_type, g.target_id)));
}

export function diffGrantSelection(current: readonly SecretGrant[], ticked: ReadonlySet<string>): GrantEdit {
  const held = new Map<string, SecretGrant[]>();
  for (const g of current) {
    const k = targetKey(g.target_type, g.target_id);
    held.set(k, [...(held.get(k) ?? []), g]);
  }
  const add: GrantEdit["add"] = [];
  for (const k of ticked) {
    if (held.has(k)) continue;
    const at = k.indexOf(":");
    const type = k.slice(0, at);
    if (type !== "node" && type !== "daemon") continue;
    add.push({ target_type: type, target_id: k.slice(at + 1) });
  }
  const revoke = [...held.entries()].filter(([k]) => !ticked.has(k)).flatMap(([, gs]) => gs.map((g) => g.grant_id));
  add.sort((a, b) => targetKey(a.target_type, a.target_id).localeCompare(targetKey(b.target_type, b.target_id)));
  return { add, revoke };
}

export const editIsEmpty = (edit: GrantEdit) => edit.add.length === 0 && edit.revoke.length === 0;
