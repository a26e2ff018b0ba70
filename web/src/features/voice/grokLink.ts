// The link to the realtime voice model over a WebSocket. The model hears the
// caller and answers in 24 kHz speech, but it never acts: its two tools only
// read the call's task and put a draft up for review on screen. Everything
// the peer sends is bounded, and anything out of shape ends the link rather
// than being half-understood.
import { bytesToBase64, strictBase64ToBytes } from "./pcm";
import { OUTPUT_RATE, type PcmSpeaker } from "./callSpeaker";
import type { Clock } from "./callSession";

export const GROK_MODELS = ["grok-voice-3.0", "grok-voice-latest"] as const;
export const LINK_LIMITS = {
  maxBuffered: 262_144,
  maxMessageChars: 524_288,
  maxAudioDeltaChars: 262_144,
  maxTranscriptChars: 12_000,
  maxHeardChars: 4_000,
  maxDraftChars: 4_000,
  maxToolCalls: 4,
  maxCallIdChars: 256,
  maxResponseIds: 512,
  readyMs: 12_000,
  responseMs: 16_000,
  afterDoneMs: 32_000,
  cancelMs: 4_000,
} as const;

const SECRET = /^[A-Za-z0-9_.~-]{16,8192}$/;

export type LinkEnd = "connection_failed" | "lost" | "speaker_full" | "speaker_unavailable" | "call_ended";
export type ExchangeFailure = "response_failed" | "no_audio" | "tool_limit" | "call_ended" | "cancelled";

export type DraftAnswer = { status: "awaiting_tap" | "review_open"; action: "call.send" | "call.append" } | { status: "unavailable"; held?: boolean };
// "none" without a task, "unconfirmed" when its progress cannot be
// confirmed, else the task's status text.
export type TaskStatusAnswer = { status: "none" | "unconfirmed" } | { status: "text"; text: string };

export interface SocketLike {
  readonly bufferedAmount: number;
  send(data: string): void;
  close(code?: number): void;
  onopen: (() => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: (() => void) | null;
  onerror: (() => void) | null;
}

export interface GrokLinkEvents {
  onReady?(): void;
  onHeard?(text: string): void;
  onCaption?(text: string): void;
  onSpeaking?(): void;
  onDraft(text: string): DraftAnswer;
  onTaskStatus(): TaskStatusAnswer;
  onExchangeEnd?(result: { ok: true; kind: "reply" | "announce" } | { ok: false; reason: ExchangeFailure }): void;
  onClosed?(reason: LinkEnd): void;
}

export interface GrokLinkOptions {
  origin: string;
  model: string;
  secret: string;
  language: "zh-CN" | "en-US";
  speaker: PcmSpeaker;
  clock: Clock;
  events: GrokLinkEvents;
  // The receipt's words in the caller's language.
  translate(key: string, params?: Record<string, string>): string;
  makeSocket?(url: string, protocols: string[]): SocketLike;
}

export function grokInstructions(language: "zh-CN" | "en-US"): string {
  return (
    `You are the voice assistant in a call to one Ravo digital employee. Speak briefly in ${language}. ` +
    "For every progress question use task_status. Only report the returned state. Never invent progress, results or names. " +
    "For work or a follow-up, use draft_instruction with the exact request, preserving all constraints and negations. " +
    "A draft is not sent. Tell the caller to review and tap confirm. Never claim to dispatch, cancel, stop or switch employees. " +
    "For stopping work direct the caller to the stop button. For unclear speech ask a short question."
  );
}

export function grokSessionUpdate(language: "zh-CN" | "en-US") {
  return {
    type: "session.update",
    session: {
      voice: "eve",
      instructions: grokInstructions(language),
      turn_detection: null,
      reasoning: { effort: "none" },
      audio: {
        input: { format: { type: "audio/pcm", rate: 16_000 }, transcription: { language: language === "zh-CN" ? "zh" : "en" } },
        output: { format: { type: "audio/pcm", rate: OUTPUT_RATE } },
      },
      tools: [
        { type: "function", name: "task_status", description: "Check this call’s task. No task means none.", parameters: { type: "object", properties: {}, additionalProperties: false } },
        {
          type: "function",
          name: "draft_instruction",
          description: "Prepare a request for this employee for on-screen review only.",
          parameters: { type: "object", properties: { text: { type: "string" } }, required: ["text"], additionalProperties: false },
        },
      ],
    },
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function pcmFormat(v: unknown, rate: number): boolean {
  return isObject(v) && isObject(v.format) && v.format.type === "audio/pcm" && v.format.rate === rate;
}

// The session the peer confirms must be the one asked for: the caller's
// turns are ours to end, and the two audio formats are what we send and play.
export function sessionReady(session: unknown): boolean {
  if (!isObject(session) || session.turn_detection !== null || !isObject(session.audio)) return false;
  return pcmFormat(session.audio.input, 16_000) && pcmFormat(session.audio.output, OUTPUT_RATE);
}

// An audio delta as samples, or null when it is out of bounds or not whole
// 16-bit samples.
export function decodeAudioDelta(delta: unknown): Int16Array | null {
  if (typeof delta !== "string" || delta.length > LINK_LIMITS.maxAudioDeltaChars) return null;
  const bytes = strictBase64ToBytes(delta);
  if (!bytes || bytes.length % 2 !== 0) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const out = new Int16Array(bytes.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = view.getInt16(i * 2, true);
  return out;
}

export function encodeAudio(samples: Int16Array): string {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < samples.length; i++) view.setInt16(i * 2, samples[i], true);
  return bytesToBase64(bytes);
}

export type ToolAnswer = { name: "draft_instruction"; answer: DraftAnswer } | { name: "task_status"; answer: TaskStatusAnswer } | { name: "other" };

// The tool's status as the model is told it.
export function toolStatus(a: ToolAnswer): string {
  if (a.name === "other") return "unavailable";
  if (a.name === "draft_instruction") return a.answer.status;
  return a.answer.status === "text" ? a.answer.text : a.answer.status;
}

// What the caller hears after the tools were answered: the model's own words
// about a tool are not trusted, so the receipt is ours.
export function toolReceipt(answers: readonly ToolAnswer[]): { key: string; params?: Record<string, string> } | { text: string } | null {
  const draft = answers.find((a) => a.name === "draft_instruction");
  if (draft?.name === "draft_instruction") {
    const d = draft.answer;
    if (d.status === "unavailable") return { key: d.held ? "call.grokHeld" : "call.grokUnavailable" };
    return { key: "call.tapHint", params: { action: d.action } };
  }
  const status = answers.find((a) => a.name === "task_status");
  if (status?.name === "task_status") {
    const s = status.answer;
    if (s.status === "text") return { text: s.text };
    return { key: s.status === "none" ? "call.noUpdate" : "call.grokUnconfirmed" };
  }
  return answers.length ? { key: "call.grokUnavailable" } : null;
}

// A tool call's arguments, checked against the two tools' shapes.
export function answerTool(name: string, args: string, drafted: boolean, events: Pick<GrokLinkEvents, "onDraft" | "onTaskStatus">): ToolAnswer {
  let parsed: unknown;
  try {
    parsed = args.trim() === "" ? {} : JSON.parse(args);
  } catch {
    return { name: "other" };
  }
  if (!isObject(parsed)) return { name: "other" };
  if (name === "task_status") {
    return Object.keys(parsed).length === 0 ? { name: "task_status", answer: events.onTaskStatus() } : { name: "other" };
  }
  if (name === "draft_instruction") {
    const keys = Object.keys(parsed);
    const text = typeof parsed.text === "string" ? parsed.text.trim() : "";
    if (drafted || keys.length !== 1 || keys[0] !== "text" || !text || [...text].length > LINK_LIMITS.maxDraftChars) {
      return { name: "draft_instruction", answer: { status: "unavailable" } };
    }
    return { name: "draft_instruction", answer: events.onDraft(text) };
  }
  return { name: "other" };
}

interface Exchange {
  kind: "reply" | "announce";
  responseId: string | null;
  audio: boolean;
  caption: string;
  tools: Map<string, { name: string; args: string }>;
  done: boolean;
  cancelled: boolean;
}

export class GrokLink {
  private socket: SocketLike | null = null;
  private ready = false;
  private closed = false;
  private muted = false;
  private exchange: Exchange | null = null;
  private timer: unknown = null;
  private readonly responseIds = new Set<string>();

  constructor(private readonly o: GrokLinkOptions) {}

  get isReady(): boolean {
    return this.ready && !this.closed;
  }

  get busy(): boolean {
    return this.exchange !== null;
  }

  connect(): void {
    const { origin, model, secret } = this.o;
    if (!(GROK_MODELS as readonly string[]).includes(model) || !SECRET.test(secret)) return this.end("connection_failed");
    const url = `${origin}/v1/realtime?model=${encodeURIComponent(model)}`;
    const make = this.o.makeSocket ?? ((u, p) => new WebSocket(u, p) as unknown as SocketLike);
    try {
      this.socket = make(url, [`xai-client-secret.${secret}`]);
    } catch {
      return this.end("connection_failed");
    }
    const socket = this.socket;
    socket.onopen = () => this.send(grokSessionUpdate(this.o.language));
    socket.onmessage = (ev) => this.receive(ev.data);
    socket.onerror = () => this.end(this.ready ? "lost" : "connection_failed");
    socket.onclose = () => this.end(this.ready ? "lost" : "connection_failed");
    this.arm(LINK_LIMITS.readyMs, () => this.end("connection_failed"));
  }

  setMuted(muted: boolean): void {
    this.muted = muted;
    if (muted) this.o.speaker.clear();
  }

  // Samples of the caller's current utterance, 16 kHz.
  append(samples: Int16Array): void {
    if (this.isReady && samples.length) this.send({ type: "input_audio_buffer.append", audio: encodeAudio(samples) });
  }

  // The utterance ended: the model answers it.
  commit(): boolean {
    if (!this.isReady || this.exchange) return false;
    this.begin("reply");
    this.send({ type: "input_audio_buffer.commit" });
    this.send({ type: "response.create" });
    return true;
  }

  // Words of ours (a welcome, a receipt) in the model's voice; talking over
  // them cancels them like any reply.
  announce(text: string): boolean {
    if (!this.isReady || this.exchange || !text.trim()) return false;
    this.begin("announce");
    this.send({
      type: "response.create",
      response: { instructions: `Say exactly this to the caller and nothing else: ${JSON.stringify(text.trim())}`, tool_choice: "none" },
    });
    return true;
  }

  cancelInput(): void {
    if (this.isReady) this.send({ type: "input_audio_buffer.clear" });
  }

  cancelExchange(): void {
    const ex = this.exchange;
    this.o.speaker.clear();
    this.cancelInput();
    if (!ex || ex.cancelled) return;
    ex.cancelled = true;
    if (ex.responseId && !ex.done) {
      this.send({ type: "response.cancel", response_id: ex.responseId });
      // The peer must confirm the cancel in time, else the link is gone.
      this.arm(LINK_LIMITS.cancelMs, () => this.end("lost"));
      return;
    }
    this.finish({ ok: false, reason: "cancelled" });
  }

  close(): void {
    this.end("call_ended");
  }

  private begin(kind: Exchange["kind"]) {
    this.exchange = { kind, responseId: null, audio: false, caption: "", tools: new Map(), done: false, cancelled: false };
    this.arm(LINK_LIMITS.responseMs, () => this.end("lost"));
  }

  private finish(result: Parameters<NonNullable<GrokLinkEvents["onExchangeEnd"]>>[0]) {
    this.disarm();
    this.exchange = null;
    this.o.events.onExchangeEnd?.(result);
  }

  private arm(ms: number, fn: () => void) {
    this.disarm();
    this.timer = this.o.clock.setTimeout(() => {
      this.timer = null;
      fn();
    }, ms);
  }

  private disarm() {
    if (this.timer !== null) this.o.clock.clearTimeout(this.timer);
    this.timer = null;
  }

  private send(message: unknown) {
    const socket = this.socket;
    if (!socket || this.closed) return;
    if (socket.bufferedAmount > LINK_LIMITS.maxBuffered) return this.end("lost");
    try {
      socket.send(JSON.stringify(message));
    } catch {
      this.end("lost");
    }
  }

  private end(reason: LinkEnd) {
    if (this.closed) return;
    this.closed = true;
    this.disarm();
    this.o.speaker.clear();
    const socket = this.socket;
    if (socket) {
      socket.onopen = socket.onmessage = socket.onclose = socket.onerror = null;
      try {
        socket.close(1000);
      } catch {
        // Already closed.
      }
    }
    if (this.exchange) {
      this.exchange = null;
      this.o.events.onExchangeEnd?.({ ok: false, reason: "call_ended" });
    }
    this.o.events.onClosed?.(reason);
  }

  private receive(data: unknown) {
    if (this.closed) return;
    if (typeof data !== "string" || data.length > LINK_LIMITS.maxMessageChars) return this.end("lost");
    let event: unknown;
    try {
      event = JSON.parse(data);
    } catch {
      return this.end("lost");
    }
    if (!isObject(event) || typeof event.type !== "string" || event.type === "error") return this.end("lost");
    if (!this.ready) {
      if (event.type !== "session.updated") return;
      if (!sessionReady(event.session)) return this.end("connection_failed");
      this.ready = true;
      this.disarm();
      this.o.events.onReady?.();
      return;
    }
    this.handle(event);
  }

  private handle(event: Record<string, unknown>) {
    const ex = this.exchange;
    switch (event.type) {
      case "session.updated":
        // A session changed under a running link is not the one we set up.
        if (!sessionReady(event.session)) this.end("lost");
        return;
      case "response.created": {
        const id = isObject(event.response) && typeof event.response.id === "string" ? event.response.id : "";
        if (!id) return;
        this.responseIds.add(id);
        if (this.responseIds.size > LINK_LIMITS.maxResponseIds) return this.end("lost");
        if (ex && !ex.responseId) ex.responseId = id;
        return;
      }
      case "response.output_audio.delta":
      case "response.audio.delta": {
        const samples = decodeAudioDelta(event.delta);
        if (!samples) return this.end("lost");
        if (!ex || ex.cancelled) return;
        this.arm(LINK_LIMITS.responseMs, () => this.end("lost"));
        const first = !ex.audio;
        ex.audio = true;
        if (this.muted) return;
        const wrote = this.o.speaker.write(samples);
        if (wrote !== "ok") return this.end(wrote);
        if (first) this.o.events.onSpeaking?.();
        return;
      }
      case "response.output_audio_transcript.delta":
      case "response.audio_transcript.delta": {
        if (!ex || ex.cancelled || typeof event.delta !== "string") return;
        ex.caption += event.delta;
        if (ex.caption.length > LINK_LIMITS.maxTranscriptChars) return this.end("lost");
        this.o.events.onCaption?.(ex.caption);
        return;
      }
      case "conversation.item.input_audio_transcription.completed": {
        const text = typeof event.transcript === "string" ? [...event.transcript.trim()].slice(0, LINK_LIMITS.maxHeardChars).join("") : "";
        if (text) this.o.events.onHeard?.(text);
        return;
      }
      case "response.function_call_arguments.done": {
        if (!ex || ex.cancelled) return;
        const id = typeof event.call_id === "string" ? event.call_id : "";
        if (!id || id.length > LINK_LIMITS.maxCallIdChars || ex.tools.has(id)) return;
        ex.tools.set(id, { name: typeof event.name === "string" ? event.name : "", args: typeof event.arguments === "string" ? event.arguments : "" });
        if (ex.tools.size > LINK_LIMITS.maxToolCalls) this.end("lost");
        return;
      }
      case "response.done":
        return void this.responseDone(event);
      default:
        return;
    }
  }

  private async responseDone(event: Record<string, unknown>) {
    const ex = this.exchange;
    if (!ex || ex.done) return;
    const response = isObject(event.response) ? event.response : {};
    if (ex.responseId && typeof response.id === "string" && response.id !== ex.responseId) return;
    ex.done = true;
    if (ex.cancelled) return this.finish({ ok: false, reason: "cancelled" });
    if (response.status !== "completed") return this.finish({ ok: false, reason: "response_failed" });
    if (ex.kind === "announce" && ex.tools.size) return this.finish({ ok: false, reason: "tool_limit" });
    if (!ex.audio && !this.muted && ex.tools.size === 0) return this.finish({ ok: false, reason: "no_audio" });
    if (ex.tools.size === 0) return this.finish({ ok: true, kind: ex.kind });
    // The tools are answered once the caller has heard the reply.
    this.arm(LINK_LIMITS.afterDoneMs, () => this.end("lost"));
    await this.o.speaker.drained();
    if (this.closed || this.exchange !== ex || ex.cancelled) return;
    const answers: ToolAnswer[] = [];
    let drafted = false;
    for (const [callId, call] of ex.tools) {
      const a = answerTool(call.name, call.args, drafted, this.o.events);
      if (a.name === "draft_instruction") drafted = true;
      answers.push(a);
      this.send({ type: "conversation.item.create", item: { type: "function_call_output", call_id: callId, output: JSON.stringify({ status: toolStatus(a) }) } });
    }
    this.finish({ ok: true, kind: ex.kind });
    const receipt = toolReceipt(answers);
    if (!receipt || this.closed) return;
    const text = "text" in receipt ? receipt.text : this.o.translate(receipt.key, receipt.params ? { action: this.o.translate(receipt.params.action) } : undefined);
    this.announce(text);
  }
}
