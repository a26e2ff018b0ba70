// A node's request for a secret as a conversation row carries it, and the
// texts of a save that stopped.
import { t } from "#/i18n/translate";
import { validSecretKey } from "#/hub/nodeSecrets/snapshot";
import type { ChatRow } from "../model/chatRow";
import type { ChatSecretStop } from "./saveWalk";
import "./texts";

export interface RowSecretRequest {
  key: string;
  nodeId: string;
  label: string | null;
  requestId: string | null;
  saved: boolean;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

function metaOf(row: ChatRow): Record<string, unknown> | null {
  if (row.meta && typeof row.meta === "object") return row.meta;
  if (!row.meta_json) return null;
  try {
    const parsed: unknown = JSON.parse(row.meta_json);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

// Null unless the row names a valid key and the node asking for it.
export function rowSecretRequest(row: ChatRow): RowSecretRequest | null {
  const ask = metaOf(row)?.secret_request;
  if (!ask || typeof ask !== "object" || Array.isArray(ask)) return null;
  const r = ask as Record<string, unknown>;
  const key = text(r.key);
  const nodeId = text(r.node_id) || text(row.from_node_id);
  if (!validSecretKey(key) || !nodeId) return null;
  return { key, nodeId, label: text(r.label) || null, requestId: text(r.request_id) || null, saved: r.saved === true || text(r.status) === "saved" };
}

const STOP_TEXT: Record<ChatSecretStop, string> = {
  noNetwork: "chat.secret.noNetwork",
  nodeUnreadable: "chat.secret.nodeUnreadable",
  mismatch: "chat.secret.mismatch",
  forbidden: "chat.secret.noRights",
  unconfirmed: "chat.secret.unconfirmed",
  invalid: "chat.secret.invalid",
  vault_key_missing: "chat.secret.vaultKeyMissing",
  vault_unavailable: "chat.secret.vaultUnavailable",
  unsupported: "chat.secret.unsupported",
  cancelled: "chat.secret.cancelled",
};

export const secretStopText = (reason: ChatSecretStop): string => t(STOP_TEXT[reason]);
