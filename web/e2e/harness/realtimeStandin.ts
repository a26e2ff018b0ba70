// The outside realtime voice model on loopback: a WebSocket peer that takes
// the client secret as its sub-protocol (and echoes it, or browsers refuse
// the handshake), confirms the session it is asked for, and answers each
// committed utterance with a short reply in silent 24 kHz speech, a
// transcript and, when the test scripts one, a tool call. It logs every
// event it is sent (audio by length only) and every handshake's headers.
// In-process, one per test file.
import { createHash } from "node:crypto";
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { Duplex } from "node:stream";

const ACCEPT_GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const SECRET_PREFIX = "xai-client-secret.";

export interface RealtimeScript {
  // What the caller is heard to say in each committed utterance.
  heard?: string;
  // The reply's transcript.
  reply?: string;
  // A tool the model calls in its reply.
  tool?: { name: string; arguments: string };
}

export interface RealtimeHandshake {
  path: string;
  headers: Record<string, string>;
  secret: string | null;
}

export interface RealtimeStandin {
  origin: string;
  handshakes: RealtimeHandshake[];
  // Every event a client sent, in order; audio appends carry `audioChars`.
  events: Array<{ type: string; audioChars?: number; body: Record<string, unknown> }>;
  script(next: RealtimeScript): void;
  close(): Promise<void>;
}

function encodeFrame(opcode: number, payload: Buffer): Buffer {
  const n = payload.length;
  const head = n < 126 ? Buffer.from([0x80 | opcode, n]) : n < 65536 ? Buffer.alloc(4) : Buffer.alloc(10);
  if (n >= 126 && n < 65536) {
    head[0] = 0x80 | opcode;
    head[1] = 126;
    head.writeUInt16BE(n, 2);
  } else if (n >= 65536) {
    head[0] = 0x80 | opcode;
    head[1] = 127;
    head.writeBigUInt64BE(BigInt(n), 2);
  }
  return Buffer.concat([head, payload]);
}

// Client frames, unmasked; a partial frame stays in the buffer.
function* decodeFrames(state: { buffer: Buffer }): Generator<{ opcode: number; payload: Buffer }> {
  for (;;) {
    const b = state.buffer;
    if (b.length < 2) return;
    let length = b[1] & 0x7f;
    let offset = 2;
    if (length === 126) {
      if (b.length < 4) return;
      length = b.readUInt16BE(2);
      offset = 4;
    } else if (length === 127) {
      if (b.length < 10) return;
      length = Number(b.readBigUInt64BE(2));
      offset = 10;
    }
    const masked = (b[1] & 0x80) !== 0;
    const total = offset + (masked ? 4 : 0) + length;
    if (b.length < total) return;
    const payload = Buffer.from(b.subarray(offset + (masked ? 4 : 0), total));
    if (masked) {
      const mask = b.subarray(offset, offset + 4);
      for (let i = 0; i < payload.length; i++) payload[i] ^= mask[i & 3];
    }
    state.buffer = b.subarray(total);
    yield { opcode: b[0] & 0x0f, payload };
  }
}

export async function startRealtimeStandin(): Promise<RealtimeStandin> {
  const handshakes: RealtimeHandshake[] = [];
  const events: RealtimeStandin["events"] = [];
  let script: RealtimeScript = { heard: "帮我整理周报", reply: "好的，请在屏幕上核对。" };
  const sockets = new Set<Duplex>();
  let responses = 0;

  const serve = (socket: Duplex) => {
    const state = { buffer: Buffer.alloc(0) };
    const send = (event: Record<string, unknown>) => socket.write(encodeFrame(1, Buffer.from(JSON.stringify(event), "utf8")));
    const reply = (announce: boolean) => {
      const id = `resp_${++responses}`;
      send({ type: "response.created", response: { id, status: "in_progress" } });
      // A tenth of a second of silence, as 16-bit little-endian samples.
      send({ type: "response.output_audio.delta", response_id: id, delta: Buffer.alloc(4800).toString("base64") });
      if (!announce && script.reply) send({ type: "response.output_audio_transcript.delta", response_id: id, delta: script.reply });
      if (!announce && script.tool) {
        send({ type: "response.function_call_arguments.done", response_id: id, call_id: `call_${responses}`, name: script.tool.name, arguments: script.tool.arguments });
      }
      send({ type: "response.done", response: { id, status: "completed" } });
    };
    const onEvent = (body: Record<string, unknown>) => {
      const type = typeof body.type === "string" ? body.type : "";
      events.push(type === "input_audio_buffer.append" ? { type, audioChars: String(body.audio ?? "").length, body: { type } } : { type, body });
      if (type === "session.update") send({ type: "session.updated", session: body.session });
      else if (type === "input_audio_buffer.commit") send({ type: "conversation.item.input_audio_transcription.completed", item_id: "item_1", transcript: script.heard ?? "" });
      else if (type === "response.create") reply(typeof body.response === "object" && body.response !== null);
      else if (type === "response.cancel") send({ type: "response.done", response: { id: body.response_id, status: "cancelled" } });
    };
    socket.on("data", (chunk: Buffer) => {
      state.buffer = Buffer.concat([state.buffer, chunk]);
      for (const frame of decodeFrames(state)) {
        if (frame.opcode === 8) {
          socket.end(encodeFrame(8, Buffer.alloc(0)));
          return;
        }
        if (frame.opcode === 9) socket.write(encodeFrame(10, frame.payload));
        if (frame.opcode !== 1) continue;
        try {
          onEvent(JSON.parse(frame.payload.toString("utf8")));
        } catch {
          events.push({ type: "(not json)", body: {} });
        }
      }
    });
  };

  const server: Server = createServer((_req, res) => {
    res.writeHead(426).end();
  });
  server.on("upgrade", (req: IncomingMessage, socket: Duplex) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers)) headers[k] = Array.isArray(v) ? v.join(", ") : (v ?? "");
    const offered = (headers["sec-websocket-protocol"] ?? "").split(",").map((p) => p.trim());
    const protocol = offered.find((p) => p.startsWith(SECRET_PREFIX)) ?? null;
    const path = req.url ?? "";
    handshakes.push({ path, headers, secret: protocol ? protocol.slice(SECRET_PREFIX.length) : null });
    if (!path.startsWith("/v1/realtime?model=") || !protocol || !headers["sec-websocket-key"]) {
      socket.end("HTTP/1.1 401 Unauthorized\r\nConnection: close\r\n\r\n");
      return;
    }
    const accept = createHash("sha1").update(headers["sec-websocket-key"] + ACCEPT_GUID).digest("base64");
    socket.write(`HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ${accept}\r\nSec-WebSocket-Protocol: ${protocol}\r\n\r\n`);
    serve(socket);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = (server.address() as AddressInfo).port;
  return {
    origin: `ws://127.0.0.1:${port}`,
    handshakes,
    events,
    script: (next) => void (script = next),
    close: async () => {
      for (const s of sockets) s.destroy();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}
