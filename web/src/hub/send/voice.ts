import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";

export const VOICE_CONTROL_MS = 11000;

export type VoiceControlResult = "applied" | "changed" | "unknown";

// "changed": the voice session is no longer what the caller acted on;
// "unknown": the control may or may not have been applied.
export async function controlVoiceTask(cfg: HubConfig, body: Record<string, unknown>, signal?: AbortSignal): Promise<VoiceControlResult> {
  const network = cfg.networkId?.trim();
  if (!network || signal?.aborted) return "changed";
  const timer = withAbortTimer(VOICE_CONTROL_MS, signal);
  try {
    const response = await appFetch(cfg.serverUrl + hubPath(["api", "voice", "control"]), {
      method: "POST",
      headers: hubHeaders(cfg),
      body: JSON.stringify({ ...body, network_id: network }),
      signal: timer.signal,
    });
    const reply = (await response.json().catch(() => null)) as { ok?: unknown; result?: unknown } | null;
    if (response.status === 200 && reply?.ok === true && reply.result === "applied") return "applied";
    if ([400, 401, 403, 404].includes(response.status)) return "changed";
    if (response.status === 409 && reply?.result === "changed") return "changed";
    return "unknown";
  } catch {
    return "unknown";
  } finally {
    timer.done();
  }
}
