// A voice call's control request for the running turn of its task: the Hub
// applies it only while that turn is still the one named, so an answer that
// is not a clear "applied" or "changed" is unknown and never retried blindly.
import type { HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";

export type VoiceControlResult = "applied" | "changed" | "unknown";

export interface VoiceControlRequest {
  voiceTargetId: string;
  requestId: string;
  taskId: string;
  nodeId: string;
  threadId: string;
  turnId: string;
  operation: "interrupt" | "steer";
  text?: string;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export async function controlVoiceTask(cfg: HubConfig, request: VoiceControlRequest): Promise<VoiceControlResult> {
  if (!cfg.serverUrl || !cfg.token) return "unknown";
  const body = {
    network_id: cfg.networkId ?? "",
    voice_target_id: request.voiceTargetId,
    request_id: request.requestId,
    task_id: request.taskId,
    node_id: request.nodeId,
    thread_id: request.threadId,
    turn_id: request.turnId,
    operation: request.operation,
    text: request.text ?? "",
  };
  try {
    const response = await appFetch(cfg.serverUrl.replace(/\/+$/, "") + hubPath(["api", "voice", "control"]), {
      method: "POST",
      headers: { Authorization: `Bearer ${cfg.token}`, "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    let reply: unknown = null;
    try {
      reply = JSON.parse(await response.text());
    } catch {
      // Judged by its status alone.
    }
    const result = isRecord(reply) ? reply.result : undefined;
    if (response.ok && isRecord(reply) && reply.ok === true && result === "applied") return "applied";
    if (result === "changed" || (response.status === 409 && result !== "unknown")) return "changed";
    return "unknown";
  } catch {
    return "unknown";
  }
}
