// The outside speech service on loopback: flash recognition that checks the
// headers and the WAV it is sent, synthesis that checks its request and
// answers MP3 pieces as the service streams them, each as the test scripts
// it, and a log of every request whole (headers and body), so a test can
// prove where a credential went. In-process, like the release server: one
// per test file.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";

export const FLASH_PATH = "/api/v3/auc/bigmodel/recognize/flash";
export const TTS_PATH = "/api/v3/tts/unidirectional";
const TTS_RESOURCES = new Set(["seed-tts-2.0", "volc.service_type.10029"]);

export interface SpeechRequest {
  method: string;
  path: string;
  headers: Record<string, string>;
  body: string;
  // What the recognition route found wrong with the request, if anything.
  problems: string[];
}

export interface AsrScript {
  status?: number;
  code?: string;
  text?: string;
  delayMs?: number;
  redirect?: string;
}

// A synthesis answer for one resource id: MP3 pieces as `data:` lines (the
// default), the MP3 whole, a retryable refusal, or a body echoing the key.
export interface TtsScript {
  answer?: "lines" | "mp3" | "retry" | "echo";
}

export interface SpeechStandin {
  origin: string;
  flashUrl: string;
  requests: SpeechRequest[];
  // The answer to every recognition from now on.
  script(next: AsrScript): void;
  // The synthesis answer per resource id from now on.
  tts(byResource: Record<string, TtsScript>): void;
  // Answers for the next recognitions, in order, before the scripted one.
  queue(...answers: AsrScript[]): void;
  close(): Promise<void>;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

function checkWav(base64: unknown): string[] {
  if (typeof base64 !== "string" || base64.length % 4 !== 0 || !/^[A-Za-z0-9+/]*={0,2}$/.test(base64)) return ["audio not strict base64"];
  const wav = Buffer.from(base64, "base64");
  const problems: string[] = [];
  if (wav.length < 46) return ["wav too short"];
  if (wav.toString("latin1", 0, 4) !== "RIFF" || wav.toString("latin1", 8, 12) !== "WAVE") problems.push("not RIFF/WAVE");
  if (wav.readUInt16LE(20) !== 1 || wav.readUInt16LE(22) !== 1) problems.push("not mono PCM");
  if (wav.readUInt32LE(24) !== 16000 || wav.readUInt16LE(34) !== 16) problems.push("not 16 kHz 16-bit");
  if (wav.readUInt32LE(40) !== wav.length - 44) problems.push("data size wrong");
  return problems;
}

function checkFlash(headers: Record<string, string>, body: string): string[] {
  const problems: string[] = [];
  if (headers["x-api-resource-id"] !== "volc.bigasr.auc_turbo") problems.push("resource id");
  if (!UUID.test(headers["x-api-request-id"] ?? "")) problems.push("request id");
  if (headers["x-api-sequence"] !== "-1") problems.push("sequence");
  const appToken = headers["x-api-app-key"] !== undefined;
  if (appToken ? !headers["x-api-access-key"] : !headers["x-api-key"]) problems.push("auth headers");
  let parsed: { audio?: { data?: unknown; format?: unknown }; user?: { uid?: unknown } } = {};
  try {
    parsed = JSON.parse(body);
  } catch {
    return [...problems, "body not JSON"];
  }
  if (parsed.audio?.format !== "wav") problems.push("format");
  return [...problems, ...checkWav(parsed.audio?.data)];
}

// Ten silent MPEG-1 layer III frames: enough for a player to decode and end.
export function silentMp3(): Buffer {
  const frame = Buffer.alloc(417);
  frame.set([0xff, 0xfb, 0x90, 0xc4]);
  return Buffer.concat(Array.from({ length: 10 }, () => frame));
}

function checkTts(headers: Record<string, string>, body: string): string[] {
  const problems: string[] = [];
  if (!TTS_RESOURCES.has(headers["x-api-resource-id"] ?? "")) problems.push("resource id");
  if (!UUID.test(headers["x-api-request-id"] ?? "")) problems.push("request id");
  const appToken = headers["x-api-app-key"] !== undefined;
  if (appToken ? !headers["x-api-access-key"] || headers["x-api-app-id"] !== headers["x-api-app-key"] : !headers["x-api-key"]) problems.push("auth headers");
  let parsed: { req_params?: { text?: unknown; speaker?: unknown; audio_params?: { format?: unknown; sample_rate?: unknown } } } = {};
  try {
    parsed = JSON.parse(body);
  } catch {
    return [...problems, "body not JSON"];
  }
  const p = parsed.req_params;
  if (typeof p?.text !== "string" || !p.text.trim()) problems.push("text");
  if (typeof p?.speaker !== "string" || !p.speaker) problems.push("speaker");
  if (p?.audio_params?.format !== "mp3" || p.audio_params.sample_rate !== 24000) problems.push("audio params");
  return problems;
}

function answerTts(res: ServerResponse, script: TtsScript, key: string) {
  const audio = silentMp3();
  switch (script.answer) {
    case "mp3":
      return void res.writeHead(200, { "Content-Type": "audio/mpeg" }).end(audio);
    case "retry":
      return void res.writeHead(200, { "Content-Type": "application/json", "X-Api-Status-Code": "45000000" }).end(JSON.stringify({ code: 45000000 }));
    case "echo":
      return void res.writeHead(200, { "Content-Type": "text/plain" }).end(`data: ${JSON.stringify({ code: 0, data: audio.toString("base64"), message: key })}\n`);
    default: {
      // Two pieces, each strict base64 of its own bytes, then the end mark.
      const half = audio.length / 2;
      const lines = [audio.subarray(0, half), audio.subarray(half)].map((b) => `data: ${JSON.stringify({ code: 0, data: b.toString("base64") })}`);
      res.writeHead(200, { "Content-Type": "text/event-stream" }).end([...lines, "data: [DONE]", ""].join("\n"));
    }
  }
}

export async function startSpeechStandin(): Promise<SpeechStandin> {
  const requests: SpeechRequest[] = [];
  let ttsScripts: Record<string, TtsScript> = {};
  let next: AsrScript = { text: "你好" };
  const queued: AsrScript[] = [];
  const open = new Set<ServerResponse>();
  const handle = (req: IncomingMessage, res: ServerResponse) => {
    open.add(res);
    res.on("close", () => open.delete(res));
    const chunks: Buffer[] = [];
    req.on("data", (c: Buffer) => chunks.push(c));
    req.on("end", () => {
      const body = Buffer.concat(chunks).toString("utf8");
      const headers: Record<string, string> = {};
      for (const [name, value] of Object.entries(req.headers)) headers[name] = Array.isArray(value) ? value.join(", ") : (value ?? "");
      const path = new URL(req.url ?? "/", "http://x").pathname;
      const entry: SpeechRequest = { method: req.method ?? "", path, headers, body, problems: [] };
      requests.push(entry);
      if (req.method === "POST" && path === TTS_PATH) {
        entry.problems = checkTts(headers, body);
        if (entry.problems.length) return void res.writeHead(400, { "Content-Type": "application/json", "X-Api-Status-Code": "45000001" }).end("{}");
        const key = headers["x-api-key"] ?? headers["x-api-access-key"] ?? "";
        return answerTts(res, ttsScripts[headers["x-api-resource-id"]] ?? {}, key);
      }
      if (req.method !== "POST" || path !== FLASH_PATH) return void res.writeHead(404).end();
      entry.problems = checkFlash(headers, body);
      const script = queued.shift() ?? next;
      const answer = () => {
        if (script.redirect) return void res.writeHead(302, { Location: script.redirect }).end();
        const ok = entry.problems.length === 0;
        const code = script.code ?? (ok ? "20000000" : "45000001");
        res.writeHead(script.status ?? (ok ? 200 : 400), { "Content-Type": "application/json", "X-Api-Status-Code": code });
        res.end(JSON.stringify({ result: { text: script.text ?? "" } }));
      };
      if (script.delayMs) setTimeout(answer, script.delayMs);
      else answer();
    });
  };
  const server: Server = createServer(handle);
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    origin,
    flashUrl: origin + FLASH_PATH,
    requests,
    script: (s) => void (next = s),
    tts: (byResource) => void (ttsScripts = byResource),
    queue: (...answers) => void queued.push(...answers),
    close: () =>
      new Promise<void>((resolve) => {
        for (const res of open) res.destroy();
        server.close(() => resolve());
      }),
  };
}

// A mono 16-bit WAV for Chromium's fake microphone, which loops it: 0.3 s of
// silence, one second of a tone as loud as speech, then silence, so that a
// call hears one utterance per loop.
export function toneWav(seconds: number, rate = 48000): Buffer {
  const n = Math.floor(seconds * rate);
  const wav = Buffer.alloc(44 + n * 2);
  wav.write("RIFF", 0, "latin1");
  wav.writeUInt32LE(36 + n * 2, 4);
  wav.write("WAVEfmt ", 8, "latin1");
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(1, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28);
  wav.writeUInt16LE(2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36, "latin1");
  wav.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i += 1) {
    const on = i >= rate * 0.3 && i < rate * 1.3;
    wav.writeInt16LE(on ? Math.round(Math.sin((2 * Math.PI * 220 * i) / rate) * 6000) : 0, 44 + i * 2);
  }
  return wav;
}
