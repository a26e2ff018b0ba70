// Saving a node's secret request from a conversation: the node's record is
// checked first, then the request's stores are tried in order until one
// takes the key. The pasted value lives only in this call's arguments and
// the requests it makes; nothing here writes it anywhere else.
import type { SecretActivation, SecretScope } from "#/hub/nodeSecrets/snapshot";
import type { StoreFailure, StoreOperation, StoreResult } from "#/hub/nodeSecrets/stores";
import type { VaultWriteOutcome } from "#/hub/secrets/vaultWrite";

export interface SecretNodeRecord {
  nodeId: string;
  alias: string;
  daemonId: string | null;
  canEdit: boolean;
  online: boolean;
  // The node loads a changed key without a restart.
  hotCapable: boolean;
}

export type SecretSource = { kind: "vault"; vaultKey: string } | { kind: "paste"; value: string };

export interface ChatSecretSave {
  networkId: string;
  nodeId: string;
  key: string;
  source: SecretSource;
  alsoVault: boolean;
}

export interface ChatSecretDeps {
  readNode(nodeId: string): Promise<SecretNodeRecord | null>;
  store(scope: SecretScope, operation: StoreOperation): Promise<StoreResult>;
  putVault(key: string, value: string): Promise<VaultWriteOutcome>;
}

export type ChatSecretStop = "noNetwork" | "nodeUnreadable" | "mismatch" | StoreFailure;

export type ChatSecretOutcome =
  | { kind: "saved"; activation: SecretActivation; alias: string; vault: "stored" | "failed" | null; remember: boolean }
  | { kind: "stopped"; reason: ChatSecretStop };

// The machine's store first when the node has one, then the node's own.
export function selectChatSecretScopes(networkId: string, nodeId: string, daemonId: string | null): SecretScope[] {
  if (!networkId || !nodeId) return [];
  const node: SecretScope = { networkId, nodeId };
  return daemonId ? [{ networkId, daemonId }, node] : [node];
}

// Failures of a put that end the walk: trying the next store would not help
// or could write the key twice.
const PUT_STOPS = new Set<StoreFailure>(["unconfirmed", "invalid", "vault_key_missing", "vault_unavailable", "forbidden", "cancelled"]);

export async function saveChatSecret(deps: ChatSecretDeps, save: ChatSecretSave): Promise<ChatSecretOutcome> {
  if (!save.networkId) return { kind: "stopped", reason: "noNetwork" };
  const node = await deps.readNode(save.nodeId);
  if (!node) return { kind: "stopped", reason: "nodeUnreadable" };
  if (node.nodeId !== save.nodeId) return { kind: "stopped", reason: "mismatch" };
  if (!node.canEdit) return { kind: "stopped", reason: "forbidden" };

  let last: StoreFailure = "unsupported";
  for (const scope of selectChatSecretScopes(save.networkId, node.nodeId, node.daemonId)) {
    const listed = await deps.store(scope, { op: "list" });
    if (listed.kind !== "ready") {
      if (listed.kind === "forbidden" || listed.kind === "invalid" || listed.kind === "cancelled") return { kind: "stopped", reason: listed.kind };
      last = listed.kind;
      continue;
    }
    const revision = listed.snapshot.revision;
    const put: StoreOperation =
      save.source.kind === "vault"
        ? { op: "put", key: save.key, revision, vaultKey: save.source.vaultKey }
        : { op: "put", key: save.key, revision, value: save.source.value };
    const written = await deps.store(scope, put);
    if (written.kind !== "ready") {
      // A store that cannot map a vault key is told as such; a pasted value may go to the next store.
      if (PUT_STOPS.has(written.kind) || save.source.kind === "vault") return { kind: "stopped", reason: written.kind };
      last = written.kind;
      continue;
    }
    let activation = written.snapshot.activation;
    if (scope.daemonId && node.online && node.hotCapable) {
      const reloaded = await deps.store({ networkId: save.networkId, nodeId: node.nodeId }, { op: "reload", key: save.key });
      if (reloaded.kind === "ready") activation = reloaded.snapshot.activation;
    }
    let vault: "stored" | "failed" | null = null;
    if (save.source.kind === "paste" && save.alsoVault) vault = (await deps.putVault(save.key, save.source.value)).kind === "saved" ? "stored" : "failed";
    return { kind: "saved", activation, alias: node.alias, vault, remember: activation !== "shadowed" };
  }
  return { kind: "stopped", reason: last };
}
