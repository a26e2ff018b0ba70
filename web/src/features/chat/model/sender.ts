import type { ChatRow } from "./chatRow";

// Data, not display texts: the placeholder name before the Hub said who the
// user is, and the name old clients sent under.
export const IDENTITY_PENDING_LABEL = "我";
export const LEGACY_USER_CLIENT_LABEL = "api";

export type Sender = { kind: "me" } | { kind: "foreign"; name: string };

export function resolveSender(row: ChatRow, userName: string): Sender {
  if (row._localId) return { kind: "me" };
  const nodeId = (row.from_node_id ?? "").trim();
  if (nodeId) return { kind: "foreign", name: row.from_name || nodeId };
  if (userName === IDENTITY_PENDING_LABEL) return { kind: "me" };
  const from = row.from_name ?? "";
  if (!from || from === userName || from === LEGACY_USER_CLIENT_LABEL) return { kind: "me" };
  return { kind: "foreign", name: from };
}

export const isOutgoingRow = (row: ChatRow, alias: string): boolean => row.from_name === alias && row.to_name !== alias;

export const outgoingHeader = (row: ChatRow): string => (row.from_name ?? "") + " → " + (row.to_name ?? "");

export const IDENTITY_RETRY_BASE_MS = 2000;
export const IDENTITY_RETRY_CAP_MS = 30000;

// n counts attempts from 1.
export const nextIdentityRetryDelay = (n: number): number =>
  n >= 1 && n <= 3 ? IDENTITY_RETRY_BASE_MS * 2 ** (n - 1) : IDENTITY_RETRY_CAP_MS;
