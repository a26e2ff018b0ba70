import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { ABORT_TIMER_MS, TOOL_CALL_MS, runWithAbortTimer } from "#/hub/timers";

type Reply = Record<string, unknown>;
const isObject = (v: unknown): v is Reply => typeof v === "object" && v !== null && !Array.isArray(v);
const trimmed = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

async function getJson(cfg: HubConfig, path: string, ms: number): Promise<{ status: number; reply: Reply | null }> {
  return runWithAbortTimer(ms, async (signal) => {
    const response = await appFetch(cfg.serverUrl + path, { headers: hubHeaders(cfg), signal });
    let reply: Reply | null = null;
    try {
      const parsed: unknown = JSON.parse(await response.text());
      if (isObject(parsed)) reply = parsed;
    } catch {
      reply = null;
    }
    return { status: response.status, reply };
  });
}

// A lifecycle request the node has not answered yet; null when this Hub
// does not keep them.
export async function fetchNodeLifecycleRequest(cfg: HubConfig, kind: string, requestId: string): Promise<Reply | null> {
  const network = trimmed(cfg.networkId);
  const id = trimmed(requestId);
  if (!network || !id) throw new Error("lifecycle_scope_required");
  let answer;
  try {
    answer = await getJson(cfg, hubPath(["api", "node-lifecycle-requests"], { kind, request_id: id, network_id: network }), TOOL_CALL_MS);
  } catch {
    throw new Error("lifecycle_read_failed");
  }
  if (answer.status === 404 || answer.status === 501) return null;
  if (answer.status < 200 || answer.status >= 300 || !answer.reply) throw new Error("lifecycle_read_failed");
  const request = answer.reply.request;
  // Another request's answer must never be read as this one's.
  if (!isObject(request) || request.kind !== kind || request.request_id !== id) return null;
  return request;
}

export async function fetchCreateRequestStatus(cfg: HubConfig, requestId: string): Promise<Reply | null> {
  const path = hubPath(["api", "node-create-requests"], { request_id: requestId, network_id: trimmed(cfg.networkId) || undefined });
  const answer = await getJson(cfg, path, ABORT_TIMER_MS);
  if (answer.status === 404) return null;
  if (answer.status < 200 || answer.status >= 300) throw new Error(`HTTP ${answer.status}`);
  return isObject(answer.reply?.request) ? answer.reply.request : null;
}
