// The read-only dispatch check between two members: may `from` hand a task
// to `to` under today's rules? Only the Hub can tell; history cannot.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";

export type PermissionOutcome =
  | { kind: "checked"; textKey: string; allowed: boolean }
  | { kind: "unsupported" }
  | { kind: "inaccessible" }
  | { kind: "failed" };

const REASONS = new Set([
  "allowed",
  "self_dispatch",
  "allowlist_restricted",
  "peer_allowlist_restricted",
  "tool_allowlist_restricted",
  "sender_readonly",
  "sender_restricted",
  "sender_owner_unknown",
  "sender_owner_not_granted",
  "target_stopped",
  "target_offline",
]);

// Each known reason has its own text; an unknown one is read by the reply's
// overall status.
export function permissionOutcome(httpStatus: number, body: unknown): PermissionOutcome {
  if (httpStatus === 404 || httpStatus === 405 || httpStatus === 501) return { kind: "unsupported" };
  if (httpStatus === 403) return { kind: "inaccessible" };
  if (httpStatus < 200 || httpStatus >= 300 || !body || typeof body !== "object") return { kind: "failed" };
  const reply = body as Record<string, unknown>;
  const reason = typeof reply.reason === "string" ? reply.reason : "";
  const status = typeof reply.status === "string" ? reply.status : "";
  if (REASONS.has(reason)) return { kind: "checked", textKey: `studio.permReason.${reason}`, allowed: reason === "allowed" || reason === "self_dispatch" };
  if (status === "allowed") return { kind: "checked", textKey: "studio.permReason.allowed", allowed: true };
  if (status === "restricted") return { kind: "checked", textKey: "studio.v4.permRestricted", allowed: false };
  return { kind: "checked", textKey: "studio.v4.permUnchecked", allowed: false };
}

export async function checkDispatchPermission(cfg: HubConfig, networkId: string, from: string, to: string, signal?: AbortSignal): Promise<PermissionOutcome> {
  const timer = withAbortTimer(8000, signal);
  try {
    const response = await appFetch(cfg.serverUrl.replace(/\/+$/, "") + hubPath(["api", "studio", "permission-check"], { from, to, network_id: networkId }), { headers: hubHeaders(cfg), signal: timer.signal });
    let body: unknown = null;
    try {
      body = await response.json();
    } catch {
      body = null;
    }
    return permissionOutcome(response.status, body);
  } catch {
    return { kind: "failed" };
  } finally {
    timer.done();
  }
}
