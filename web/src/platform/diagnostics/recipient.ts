import { pageStorage, readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";

export const DIAGNOSTICS_RECIPIENT_KEY = "ravo.diagnosticsRecipient.v1";

export interface AccountRef {
  profileId?: string;
  serverUrl?: string;
  username?: string;
}

export function pinScopeKey(account: AccountRef): string {
  const raw = account.profileId || `${account.serverUrl ?? ""}|${account.username ?? ""}`;
  const key = raw.replace(/[^A-Za-z0-9._-]+/g, "_").replace(/^_+|_+$/g, "").slice(0, 120);
  return key || "default";
}

function readMap(store: KeyValueStore | null): Record<string, string> {
  const v = readStoredJson(DIAGNOSTICS_RECIPIENT_KEY, store);
  return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, string>) : {};
}

export function loadDiagnosticsRecipient(account: AccountRef, store = pageStorage()): string | undefined {
  const v = readMap(store)[pinScopeKey(account)];
  return typeof v === "string" ? v : undefined;
}

export function saveDiagnosticsRecipient(account: AccountRef, alias: string, store = pageStorage()): void {
  writeStored(DIAGNOSTICS_RECIPIENT_KEY, JSON.stringify({ ...readMap(store), [pinScopeKey(account)]: alias }), store);
}

export interface RecipientNode {
  alias: string;
  assignable?: boolean;
}

export function preselectRecipient(nodes: RecipientNode[], alias: string | undefined): { selected: string | null; recent: string[] } {
  const node = alias ? nodes.find((n) => n.alias === alias && n.assignable !== false) : undefined;
  return node ? { selected: node.alias, recent: [node.alias] } : { selected: null, recent: [] };
}
