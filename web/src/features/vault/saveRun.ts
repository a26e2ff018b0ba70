// One save of a vault key as the screen runs it: the value first, then the
// description and the group, each only when the plan says it changed and
// only after the Hub confirmed the value.
import type { HubConfig } from "#/hub/config";
import { updateSecretGroupApi, updateSecretMetaApi } from "#/hub/secrets/vault";
import { putHubVaultValue, type VaultWriteOutcome } from "#/hub/secrets/vaultWrite";
import { afterValueLine, valueOutcomeLine, type FieldResult, type SaveLine, type SavePlan } from "./saveFlow";

type Field = { ok: true } | { ok: false; error: string; unsupported?: true };

export interface SaveDeps {
  putValue(cfg: HubConfig, key: string, value: string): Promise<VaultWriteOutcome>;
  patchMeta(cfg: HubConfig, key: string, description: string): Promise<Field>;
  patchGroup(cfg: HubConfig, key: string, group: string | null): Promise<Field>;
}

export const liveSaveDeps: SaveDeps = {
  putValue: (cfg, key, value) => putHubVaultValue(cfg, key, value),
  patchMeta: (cfg, key, description) => updateSecretMetaApi(cfg, key, description),
  patchGroup: (cfg, key, group) => updateSecretGroupApi(cfg, key, group),
};

const fieldResult = (r: Field): FieldResult => (r.ok ? { ok: true } : { ok: false, unsupported: r.unsupported === true, reason: r.error });

export async function runVaultSave(cfg: HubConfig, plan: Extract<SavePlan, { kind: "send" }>, deps: SaveDeps = liveSaveDeps): Promise<{ saved: boolean; line: SaveLine }> {
  const outcome = await deps.putValue(cfg, plan.key, plan.value);
  const refused = valueOutcomeLine(outcome);
  if (refused) return { saved: false, line: refused };
  const meta = plan.description === undefined ? null : fieldResult(await deps.patchMeta(cfg, plan.key, plan.description ?? ""));
  const group = plan.group === undefined ? null : fieldResult(await deps.patchGroup(cfg, plan.key, plan.group));
  return { saved: true, line: afterValueLine(meta, group) };
}
