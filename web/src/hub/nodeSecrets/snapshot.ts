// What a node's or a machine's own secret store answers, checked before the
// interface believes a write landed.

export const SECRET_ACTIVATION_STATES = ["next_start", "hot_applied", "hot_pending_idle", "shadowed"] as const;
export type SecretActivation = (typeof SECRET_ACTIVATION_STATES)[number];
export const SECRET_VALUE_MAX_BYTES = 8192;
const MAX_KEYS = 256;

const KEY_NAME = /^[A-Z_][A-Z0-9_]{0,127}$/;
export const validSecretKey = (key: unknown): key is string => typeof key === "string" && KEY_NAME.test(key);

// Counted in UTF-8 bytes, as the store counts them: a lone surrogate takes 3.
export function validSecretValue(value: unknown): value is string {
  return typeof value === "string" && value !== "" && !value.includes("\0") && new TextEncoder().encode(value).length <= SECRET_VALUE_MAX_BYTES;
}

// A typed put as the store takes it: the key's name and the value together.
export const validSecretInput = (key: unknown, value: unknown): boolean => validSecretKey(key) && validSecretValue(value);

export type SecretScope = { networkId: string; daemonId: string; nodeId?: undefined } | { networkId: string; nodeId: string; daemonId?: undefined };

const REQUEST_ID = { machine: /^dsk_[0-9a-f-]{36}$/, node: /^nsk_[0-9a-f-]{36}$/ };
export const isSecretRequestId = (id: unknown, scope: SecretScope): id is string =>
  typeof id === "string" && (scope.nodeId ? REQUEST_ID.node : REQUEST_ID.machine).test(id);

export interface SecretKeyEntry {
  key: string;
  source: "node" | "daemon";
}

export interface SecretSnapshot {
  network_id: string;
  daemon_node_id: string | null;
  node_id: string | null;
  revision: number;
  activation: SecretActivation;
  keys: SecretKeyEntry[];
}

const SNAPSHOT_KEYS = ["network_id", "daemon_node_id", "node_id", "revision", "activation", "keys"];
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export type SecretChange = { op: "put" | "delete"; key: string; baseRevision: number };

// Null unless the snapshot is exactly of this scope and, after a change,
// shows that change at the next revision.
export function parseSecretSnapshot(value: unknown, scope: SecretScope, change?: SecretChange): SecretSnapshot | null {
  if (!isObject(value)) return null;
  const own = Object.keys(value);
  if (own.length !== SNAPSHOT_KEYS.length || !SNAPSHOT_KEYS.every((k) => Object.hasOwn(value, k))) return null;
  const { network_id, daemon_node_id, node_id, revision, activation, keys } = value;
  if (network_id !== scope.networkId) return null;
  if (scope.nodeId ? node_id !== scope.nodeId : daemon_node_id !== scope.daemonId) return null;
  if (typeof revision !== "number" || !Number.isSafeInteger(revision) || revision < 0) return null;
  if (!SECRET_ACTIVATION_STATES.includes(activation as SecretActivation)) return null;
  if (!Array.isArray(keys) || keys.length > MAX_KEYS) return null;
  const ownSource = scope.nodeId ? "node" : "daemon";
  const seen = new Set<string>();
  for (const entry of keys) {
    if (!isObject(entry) || !validSecretKey(entry.key) || seen.has(entry.key)) return null;
    if (entry.source !== "node" && entry.source !== "daemon") return null;
    // A machine's store holds only its own keys.
    if (!scope.nodeId && entry.source !== "daemon") return null;
    seen.add(entry.key);
  }
  const snapshot: SecretSnapshot = {
    network_id: network_id as string,
    daemon_node_id: typeof daemon_node_id === "string" ? daemon_node_id : null,
    node_id: typeof node_id === "string" ? node_id : null,
    revision,
    activation: activation as SecretActivation,
    keys: (keys as SecretKeyEntry[]).map((k) => ({ key: k.key, source: k.source })),
  };
  if (change) {
    if (revision !== change.baseRevision + 1) return null;
    const present = snapshot.keys.some((k) => k.key === change.key && k.source === ownSource);
    if ((change.op === "put") !== present) return null;
  }
  return snapshot;
}

const GENERIC = new Set(["API", "KEY", "TOKEN", "SECRET", "PAT", "AUTH", "ACCESS", "PRIVATE", "PUBLIC", "ENV", "PROD", "DEV", "TEST"]);
const ALIASES: Record<string, string> = { GH: "GITHUB", GL: "GITLAB", CLAUDE: "ANTHROPIC", TG: "TELEGRAM", LARK: "FEISHU" };

function nameWords(name: string): Set<string> {
  const words = name
    .toUpperCase()
    .split("_")
    .filter((w) => w.length >= 2 && !GENERIC.has(w))
    .map((w) => ALIASES[w] ?? w);
  return new Set(words);
}

// The vault keys a person may mean for a requested name: the exact one, and
// up to three that share the most name words with it.
export function matchVaultKeysForRequest(key: string, vaultKeys: readonly string[]): { exact: string | null; similar: string[] } {
  const keys = [...new Set(vaultKeys.filter(validSecretKey))].sort();
  const exact = keys.includes(key) ? key : null;
  const wanted = nameWords(key);
  const scored = keys
    .filter((k) => k !== key)
    .map((k) => ({ k, shared: [...nameWords(k)].filter((w) => wanted.has(w)).length }))
    .filter((s) => s.shared > 0)
    .sort((a, b) => b.shared - a.shared || (a.k < b.k ? -1 : a.k > b.k ? 1 : 0));
  return { exact, similar: scored.slice(0, 3).map((s) => s.k) };
}
