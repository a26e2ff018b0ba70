import { hubHeaders, type HubConfig } from "#/hub/config";
import { friendlyNetworkErrorText, isAbortOrCancelError } from "#/hub/errors";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { normalizeHostSupervisorWindowsFields, type HostSupervisor } from "./hostPlatform";

export const HOST_SUPERVISORS_UPGRADE_TEXT = "当前 hub 未包含 /api/host-supervisors API，需升级到 tessiva-server@0.9.0-preview.8 以上";
const READ_FAILED_TEXT = "读取主机列表失败，请检查网络或 Hub 连接后重试";

// `listed`: the reply said ok and carried a daemons array, not merely no error.
export type HostSupervisorsResult = { ok: true; count: number; daemons: HostSupervisor[]; listed?: boolean } | { ok: false; unconfirmed: boolean; error: string };

// The native path's own time-out leaves room for one retry inside the
// caller's bound.
export const nativeAttemptMs = (timeoutMs: number): number => Math.max(1000, Math.min(8000, timeoutMs - 2000));

export async function fetchHostSupervisors(cfg: HubConfig, options: { timeoutMs?: number } = {}): Promise<HostSupervisorsResult> {
  const timeoutMs = options.timeoutMs ?? 12000;
  const url = cfg.serverUrl + hubPath(["api", "host-supervisors"], { network_id: cfg.networkId?.trim() || undefined });
  const timer = withAbortTimer(timeoutMs);
  const init = { headers: hubHeaders(cfg), signal: timer.signal };
  try {
    let response: Response;
    try {
      response = await appFetch(url, { ...init, timeoutMs: nativeAttemptMs(timeoutMs) });
    } catch (error) {
      // A read changes nothing: a stalled pooled connection may be retried
      // through the framework's own client.
      if (!isAbortOrCancelError(error)) throw error;
      response = await appFetch(url, { ...init, bypassPool: true });
    }
    if (response.status === 404 || response.status === 501) return { ok: false, unconfirmed: true, error: HOST_SUPERVISORS_UPGRADE_TEXT };
    if (response.status < 200 || response.status >= 300) return { ok: false, unconfirmed: false, error: `HTTP ${response.status}` };
    const json = (response.headers.get("content-type") ?? "").toLowerCase().includes("application/json");
    const text = json ? await response.text() : "";
    let body: Record<string, unknown> | null = null;
    try {
      const parsed: unknown = text.trim() ? JSON.parse(text) : null;
      if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) body = parsed as Record<string, unknown>;
    } catch {
      body = null;
    }
    if (!body || !("ok" in body || "daemons" in body || "count" in body)) {
      return { ok: false, unconfirmed: true, error: HOST_SUPERVISORS_UPGRADE_TEXT };
    }
    if (body.ok === false) {
      const error = typeof body.error === "string" && body.error.trim() ? body.error : "hub returned ok:false";
      return { ok: false, unconfirmed: false, error };
    }
    const daemons = (Array.isArray(body.daemons) ? body.daemons : [])
      .filter((d): d is HostSupervisor => typeof d === "object" && d !== null)
      .map(normalizeHostSupervisorWindowsFields);
    return { ok: true, count: typeof body.count === "number" ? body.count : daemons.length, daemons, listed: body.ok === true && Array.isArray(body.daemons) };
  } catch (error) {
    return { ok: false, unconfirmed: false, error: friendlyNetworkErrorText(error, READ_FAILED_TEXT) };
  } finally {
    timer.done();
  }
}
