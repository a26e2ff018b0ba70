// A node's own secret requests through the Hub's REST routes: the keys it
// asks for, and a store operation started and read back by request id.
import type { HubConfig } from "#/hub/config";
import { t } from "#/i18n/translate";
import { friendlyFailure, isObject, ok2xx, secretCall, text, wasThrown, type Doc } from "./call";
import "./texts";

export interface NodeSecretAsk {
  key: string;
  label?: string;
}

// The keys a node waits for; nothing when the read fails in any way.
export async function fetchNodeSecretRequests(cfg: HubConfig, nodeId: string): Promise<NodeSecretAsk[]> {
  const raw = await secretCall(cfg, "GET", ["api", "nodes", nodeId, "secrets"]);
  if (wasThrown(raw) || !ok2xx(raw.status) || !Array.isArray(raw.body?.pending)) return [];
  const out: NodeSecretAsk[] = [];
  for (const entry of raw.body.pending) {
    if (!isObject(entry) || typeof entry.key !== "string") continue;
    const label = text(entry.label);
    out.push(label ? { key: entry.key, label } : { key: entry.key });
  }
  return out;
}

type Failure = { ok: false; error: string; unsupported?: true };

export async function requestNodeSecretOp(cfg: HubConfig, nodeId: string, body: Doc): Promise<{ ok: true; request_id: string; expires_at: unknown } | Failure> {
  const raw = await secretCall(cfg, "POST", ["api", "nodes", nodeId, "secrets"], { body });
  if (wasThrown(raw)) return { ok: false, error: friendlyFailure(raw) };
  const { status, body: reply } = raw;
  if (status === 404 || status === 501) return { ok: false, unsupported: true, error: t("secrets.nodeRequests.unsupported") };
  if (!ok2xx(status) || reply?.ok !== true || typeof reply.request_id !== "string") return { ok: false, error: text(reply?.error) ?? `HTTP ${status}` };
  return { ok: true, request_id: reply.request_id, expires_at: reply.expires_at ?? null };
}

export async function pollNodeSecretOp(
  cfg: HubConfig,
  nodeId: string,
  requestId: string,
): Promise<{ ok: true; status: string; snapshot: unknown; error: string | null } | Failure> {
  const raw = await secretCall(cfg, "GET", ["api", "nodes", nodeId, "secrets", requestId]);
  if (wasThrown(raw)) return { ok: false, error: friendlyFailure(raw) };
  const { status, body } = raw;
  if (!ok2xx(status) || body?.ok !== true || typeof body.status !== "string") return { ok: false, error: text(body?.error) ?? `HTTP ${status}` };
  return { ok: true, status: body.status, snapshot: body.snapshot ?? null, error: text(body.error) ?? null };
}
