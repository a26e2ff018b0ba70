// Storing a value in the network's vault: PUT /api/secrets/{key} {value}.
// The value carries a credential, so the request follows no redirect, and
// an answer that never came is "unconfirmed", never a success and never
// retried through another path. No text built here quotes the value.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { hubPath } from "#/hub/path";
import { providerFetch } from "#/hub/providers/transport";
import { withAbortTimer } from "#/hub/timers";
import { isObject, ok2xx, text } from "./call";

export const VAULT_WRITE_MS = 15000;

export type VaultWriteOutcome =
  | { kind: "saved"; version: number | null }
  | { kind: "refused"; status: number; code: string | null }
  | { kind: "unconfirmed" };

export type VaultFetch = (url: string, init: RequestInit, noRedirect: boolean) => Promise<Response>;

export async function putHubVaultValue(cfg: HubConfig, key: string, value: string, signal?: AbortSignal | null, fetcher: VaultFetch = providerFetch): Promise<VaultWriteOutcome> {
  const timer = withAbortTimer(VAULT_WRITE_MS, signal);
  const headers = new Headers(hubHeaders(cfg));
  headers.set("content-type", "application/json");
  const url = cfg.serverUrl.replace(/\/+$/, "") + hubPath(["api", "secrets", key], { network_id: cfg.networkId || undefined });
  let response: Response;
  try {
    response = await fetcher(url, { method: "PUT", headers, body: JSON.stringify({ value }), signal: timer.signal }, true);
  } catch {
    return { kind: "unconfirmed" };
  } finally {
    timer.done();
  }
  let body: unknown = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  const doc = isObject(body) ? body : null;
  if (ok2xx(response.status) && doc?.ok === true) return { kind: "saved", version: typeof doc.version === "number" ? doc.version : null };
  // A gateway's failure or a time-out says nothing about whether it landed.
  if (response.status === 408 || response.status >= 500 || ok2xx(response.status)) return { kind: "unconfirmed" };
  return { kind: "refused", status: response.status, code: text(doc?.error) ?? null };
}
