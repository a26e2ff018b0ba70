// The shown messages of a person or group conversation: the Hub's rows
// merged with the pending and failed copies of own sends.
import { mergeDm } from "#/hub/conversationModels";
import type { DmMessage } from "#/hub/dm";

export interface ShownMessage extends DmMessage {
  content: string;
  failed?: boolean;
  seq?: number;
  sender_user_id?: string;
  from_session?: string;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");

// A Hub row of either kind as the screen shows it; own group rows are "out".
export function shownFromHub(row: Record<string, unknown>, selfUserId: string | null | undefined): ShownMessage | null {
  const id = text(row.message_id);
  if (!id) return null;
  const direction = text(row.direction) || (selfUserId && row.sender_user_id === selfUserId ? "out" : "in");
  return { ...(row as DmMessage), message_id: id, content: text(row.message) || text(row.content), direction };
}

// Pending copies whose id came back are dropped; the rest stay, newest first.
export function mergeShown(current: readonly ShownMessage[], fromHub: readonly ShownMessage[]): ShownMessage[] {
  const back = new Set(fromHub.map((m) => m.message_id));
  const clientIds = new Set(fromHub.map((m) => clientRequestIdOf(m)).filter(Boolean));
  const local = current.filter((m) => (m.pending || m.failed) && !back.has(m.message_id) && !clientIds.has(m.message_id));
  const hub = mergeDm(current.filter((m) => !m.pending && !m.failed), fromHub) as ShownMessage[];
  return [...local, ...hub];
}

export function clientRequestIdOf(m: { meta_json?: unknown; client_request_id?: unknown }): string {
  if (typeof m.client_request_id === "string") return m.client_request_id;
  if (typeof m.meta_json !== "string") return "";
  try {
    const meta = JSON.parse(m.meta_json) as Record<string, unknown>;
    return typeof meta.client_request_id === "string" ? meta.client_request_id : "";
  } catch {
    return "";
  }
}

export function taskNoticeOf(m: { meta_json?: unknown }): string | null {
  if (typeof m.meta_json !== "string") return null;
  try {
    const meta = JSON.parse(m.meta_json) as { task_notice?: { task_id?: unknown } };
    const id = meta?.task_notice?.task_id;
    return typeof id === "string" && id ? id : null;
  } catch {
    return null;
  }
}

// Ids to acknowledge now: incoming, unacknowledged and not already asked for.
export function idsToAck(messages: readonly ShownMessage[], asked: ReadonlySet<string>): string[] {
  return messages.filter((m) => m.direction === "in" && !m.acked && !m.pending && !asked.has(m.message_id)).map((m) => m.message_id);
}

export const canSend = (textValue: string, sending: boolean) => textValue.trim() !== "" && !sending;
