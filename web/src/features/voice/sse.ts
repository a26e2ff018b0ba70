// Server-sent events of the realtime voice endpoint, parsed incrementally
// from UTF-8 chunks. Bounded: a pending line or one event's data above
// 1 MiB fails the stream instead of growing without end.

export const SSE_MAX_BYTES = 1024 * 1024;

export interface SseEvent {
  event: string;
  data: Record<string, unknown>;
}

export class SseOverflowError extends Error {
  constructor() {
    super("stream_failed");
  }
}

export function createSseFrameParser(onEvent: (e: SseEvent) => void) {
  const decoder = new TextDecoder("utf-8");
  let line = "";
  let name = "";
  let data: string[] = [];
  let dataLength = 0;
  let lastWasCr = false;

  const dispatch = () => {
    if (data.length) {
      try {
        const value: unknown = JSON.parse(data.join("\n"));
        if (value && typeof value === "object" && !Array.isArray(value)) onEvent({ event: name || "message", data: value as Record<string, unknown> });
      } catch {
        // Data that is not a JSON object is ignored.
      }
    }
    name = "";
    data = [];
    dataLength = 0;
  };

  const takeLine = (text: string) => {
    if (text === "") return dispatch();
    if (text.startsWith(":")) return;
    const colon = text.indexOf(":");
    const field = colon < 0 ? text : text.slice(0, colon);
    let value = colon < 0 ? "" : text.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "event") name = value;
    else if (field === "data") {
      dataLength += value.length + 1;
      if (dataLength > SSE_MAX_BYTES) throw new SseOverflowError();
      data.push(value);
    }
  };

  const feedText = (text: string) => {
    for (const ch of text) {
      if (ch === "\n") {
        if (lastWasCr) {
          lastWasCr = false;
          continue;
        }
        takeLine(line);
        line = "";
      } else if (ch === "\r") {
        lastWasCr = true;
        takeLine(line);
        line = "";
        continue;
      } else {
        line += ch;
        if (line.length > SSE_MAX_BYTES) throw new SseOverflowError();
      }
      lastWasCr = false;
    }
  };

  return {
    // Throws SseOverflowError past the bound.
    push(chunk: Uint8Array) {
      feedText(decoder.decode(chunk, { stream: true }));
    },
    end() {
      feedText(decoder.decode());
      if (line) takeLine(line);
      line = "";
    },
  };
}

export const VOICE_REALTIME_MAX_TURNS = 12;
export const VOICE_REALTIME_MAX_TURN_CHARS = 600;
const REQUEST_ID = /^[A-Za-z0-9._:-]{1,96}$/;

export interface RealtimeTurn {
  role: "user" | "assistant";
  text: string;
}

// The realtime request's body, or null when a required field is empty.
export function buildVoiceRealtimeBody(input: { networkId: string; alias: string; nodeId: string; text: string; clientRequestId?: string; turns?: RealtimeTurn[] }) {
  const networkId = input.networkId.trim();
  const alias = input.alias.trim();
  const nodeId = input.nodeId.trim();
  const text = input.text.trim();
  if (!networkId || !alias || !nodeId || !text) return null;
  const body: Record<string, unknown> = { network_id: networkId, alias, node_id: nodeId, text };
  if (input.clientRequestId && REQUEST_ID.test(input.clientRequestId)) body.client_request_id = input.clientRequestId;
  body.turns = (input.turns ?? [])
    .filter((t) => (t.role === "user" || t.role === "assistant") && t.text.trim())
    .slice(-VOICE_REALTIME_MAX_TURNS)
    .map((t) => ({ role: t.role, text: [...t.text.trim()].slice(0, VOICE_REALTIME_MAX_TURN_CHARS).join("") }));
  return body;
}
