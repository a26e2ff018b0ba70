import { describe, expect, it, vi } from "vitest";
import type { PcmSpeaker, SpeakerWrite } from "./callSpeaker";
import { answerTool, decodeAudioDelta, encodeAudio, GrokLink, grokSessionUpdate, LINK_LIMITS, sessionReady, toolReceipt, type GrokLinkEvents, type SocketLike } from "./grokLink";

const SECRET = "ek_0123456789abcdef0123";
const READY_SESSION = grokSessionUpdate("zh-CN").session;

function fakeClock() {
  let now = 0;
  let timers: Array<{ at: number; fn: () => void; id: number }> = [];
  let ids = 0;
  return {
    setTimeout: (fn: () => void, ms: number) => {
      const id = ++ids;
      timers.push({ at: now + ms, fn, id });
      return id;
    },
    clearTimeout: (id: unknown) => void (timers = timers.filter((t) => t.id !== id)),
    advance(ms: number) {
      now += ms;
      for (const t of timers.filter((t) => t.at <= now)) {
        timers = timers.filter((x) => x !== t);
        t.fn();
      }
    },
  };
}

function fakeSpeaker(result: SpeakerWrite = "ok") {
  const written: Int16Array[] = [];
  let release: () => void = () => {};
  let pending: Promise<void> | null = null;
  const speaker: PcmSpeaker & { written: Int16Array[]; hold(): void; release(): void; cleared: number } = {
    written,
    cleared: 0,
    write: (s) => (written.push(s), result),
    drained: () => pending ?? Promise.resolve(),
    clear: () => void (speaker.cleared += 1),
    queued: () => 0,
    hold: () => void (pending = new Promise((r) => (release = r))),
    release: () => (release(), (pending = null)),
  };
  return speaker;
}

function setup(over: { speaker?: ReturnType<typeof fakeSpeaker>; events?: Partial<GrokLinkEvents>; model?: string; secret?: string; socketThrows?: boolean } = {}) {
  const sent: Array<Record<string, unknown>> = [];
  const clock = fakeClock();
  const speaker = over.speaker ?? fakeSpeaker();
  const closed: string[] = [];
  const exchanges: unknown[] = [];
  let opened: { url: string; protocols: string[] } | null = null;
  const socket: SocketLike & { bufferedAmount: number } = {
    bufferedAmount: 0,
    send: (d) => void sent.push(JSON.parse(d)),
    close: () => {},
    onopen: null,
    onmessage: null,
    onclose: null,
    onerror: null,
  };
  const events: GrokLinkEvents = {
    onDraft: () => ({ status: "awaiting_tap", action: "call.send" }),
    onTaskStatus: () => ({ status: "none" }),
    onClosed: (r) => void closed.push(r),
    onExchangeEnd: (r) => void exchanges.push(r),
    ...over.events,
  };
  const link = new GrokLink({
    origin: "ws://127.0.0.1:9",
    model: over.model ?? "grok-voice-latest",
    secret: over.secret ?? SECRET,
    language: "zh-CN",
    speaker,
    clock,
    events,
    translate: (key, params) => (params ? `${key}(${params.action})` : key),
    makeSocket: (url, protocols) => {
      if (over.socketThrows) throw new SyntaxError("bad protocol");
      opened = { url, protocols };
      return socket;
    },
  });
  const peer = (event: unknown) => socket.onmessage?.({ data: typeof event === "string" ? event : JSON.stringify(event) });
  const open = () => {
    link.connect();
    socket.onopen?.();
    peer({ type: "session.updated", session: READY_SESSION });
  };
  return { link, sent, clock, speaker, closed, exchanges, socket, peer, open, opened: () => opened };
}

const pcm = (...samples: number[]) => encodeAudio(Int16Array.from(samples));
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("GrokLink opening", () => {
  it("dials the model's realtime path with the secret as sub-protocol and asks for the session", () => {
    const s = setup();
    s.link.connect();
    expect(s.opened()).toEqual({ url: "ws://127.0.0.1:9/v1/realtime?model=grok-voice-latest", protocols: [`xai-client-secret.${SECRET}`] });
    s.socket.onopen?.();
    const update = s.sent[0] as { type: string; session: { voice: string; turn_detection: null; tools: Array<{ name: string }>; instructions: string } };
    expect(update.type).toBe("session.update");
    expect(update.session.voice).toBe("eve");
    expect(update.session.turn_detection).toBeNull();
    expect(update.session.tools.map((t) => t.name)).toEqual(["task_status", "draft_instruction"]);
    expect(update.session.instructions).toContain("Speak briefly in zh-CN.");
    expect(s.link.isReady).toBe(false);
    s.peer({ type: "session.updated", session: READY_SESSION });
    expect(s.link.isReady).toBe(true);
  });

  it.each([
    ["an unknown model", { model: "grok-2" }],
    ["a secret with a blank", { secret: "ek_0123456789 abcdef" }],
    ["a secret too short", { secret: "ek_0123" }],
    ["a socket that cannot be made", { socketThrows: true }],
  ])("fails to connect with %s", (_name, over) => {
    const s = setup(over);
    s.link.connect();
    expect(s.closed).toEqual(["connection_failed"]);
  });

  it.each([
    ["turn detection left on", { ...READY_SESSION, turn_detection: { type: "server_vad" } }],
    ["input at 24 kHz", { ...READY_SESSION, audio: { ...READY_SESSION.audio, input: { format: { type: "audio/pcm", rate: 24000 } } } }],
    ["output as another format", { ...READY_SESSION, audio: { ...READY_SESSION.audio, output: { format: { type: "audio/pcmu", rate: 24000 } } } }],
    ["no audio block", { turn_detection: null }],
  ])("ends when the peer confirms a session with %s", (_name, session) => {
    expect(sessionReady(session)).toBe(false);
    const s = setup();
    s.link.connect();
    s.socket.onopen?.();
    s.peer({ type: "session.updated", session });
    expect(s.closed).toEqual(["connection_failed"]);
  });

  it("gives up when the session is not ready within 12 s, and a close before ready is a failed connection", () => {
    const late = setup();
    late.link.connect();
    late.clock.advance(LINK_LIMITS.readyMs - 1);
    expect(late.closed).toEqual([]);
    late.clock.advance(1);
    expect(late.closed).toEqual(["connection_failed"]);
    const dropped = setup();
    dropped.link.connect();
    dropped.socket.onclose?.();
    expect(dropped.closed).toEqual(["connection_failed"]);
  });
});

describe("GrokLink incoming frames", () => {
  it.each([
    ["a binary frame", new ArrayBuffer(4)],
    ["a frame past 524 288 characters", JSON.stringify({ type: "x", pad: "a".repeat(LINK_LIMITS.maxMessageChars) })],
    ["text that is not JSON", "{nope"],
    ["JSON that is not an event", "[1,2]"],
    ["an error event", { type: "error", error: { message: "quota" } }],
    ["an audio delta past 262 144 characters", { type: "response.output_audio.delta", delta: "A".repeat(LINK_LIMITS.maxAudioDeltaChars + 4) }],
    ["an audio delta of an odd byte count", { type: "response.output_audio.delta", delta: "AA==" }],
    ["an audio delta that is not strict base64", { type: "response.output_audio.delta", delta: "AA\nA" }],
    ["a session changed under the link", { type: "session.updated", session: { ...READY_SESSION, turn_detection: { type: "server_vad" } } }],
  ])("ends the link as lost on %s", (_name, frame) => {
    const s = setup();
    s.open();
    if (frame instanceof ArrayBuffer) s.socket.onmessage?.({ data: frame });
    else s.peer(frame);
    expect(s.closed).toEqual(["lost"]);
  });

  it("reads audio deltas as little-endian samples", () => {
    expect([...(decodeAudioDelta(pcm(1, -2, 32767, -32768)) ?? [])]).toEqual([1, -2, 32767, -32768]);
    // 0x0102 little-endian is 513.
    expect([...(decodeAudioDelta(btoa("\x01\x02")) ?? [])]).toEqual([513]);
    expect(decodeAudioDelta(42)).toBeNull();
  });

  it("ends the link past 4 tool calls in a response, a 12 000-character transcript or 512 response ids", () => {
    const tools = setup();
    tools.open();
    tools.link.commit();
    for (let i = 0; i < 5; i++) tools.peer({ type: "response.function_call_arguments.done", call_id: `c${i}`, name: "task_status", arguments: "{}" });
    expect(tools.closed).toEqual(["lost"]);

    const words = setup();
    words.open();
    words.link.commit();
    words.peer({ type: "response.output_audio_transcript.delta", delta: "a".repeat(LINK_LIMITS.maxTranscriptChars) });
    expect(words.closed).toEqual([]);
    words.peer({ type: "response.output_audio_transcript.delta", delta: "a" });
    expect(words.closed).toEqual(["lost"]);

    const ids = setup();
    ids.open();
    for (let i = 0; i < LINK_LIMITS.maxResponseIds; i++) ids.peer({ type: "response.created", response: { id: `r${i}` } });
    expect(ids.closed).toEqual([]);
    ids.peer({ type: "response.created", response: { id: "one more" } });
    expect(ids.closed).toEqual(["lost"]);
  });

  it("a repeated call id is one tool call", () => {
    const s = setup();
    s.open();
    s.link.commit();
    for (let i = 0; i < 8; i++) s.peer({ type: "response.function_call_arguments.done", call_id: "same", name: "task_status", arguments: "{}" });
    expect(s.closed).toEqual([]);
  });

  it("ends the link when more than 262 144 bytes wait to be sent", () => {
    const s = setup();
    s.open();
    s.socket.bufferedAmount = LINK_LIMITS.maxBuffered + 1;
    s.link.append(new Int16Array(10));
    expect(s.closed).toEqual(["lost"]);
  });
});

describe("GrokLink exchanges", () => {
  it("sends the utterance, plays the reply, shows its caption and the caller's words", () => {
    const heard = vi.fn();
    const caption = vi.fn();
    const speaking = vi.fn();
    const s = setup({ events: { onHeard: heard, onCaption: caption, onSpeaking: speaking } });
    s.open();
    s.link.append(Int16Array.from([5, -5]));
    expect(s.link.commit()).toBe(true);
    expect(s.link.commit()).toBe(false);
    expect(s.sent.slice(1).map((m) => m.type)).toEqual(["input_audio_buffer.append", "input_audio_buffer.commit", "response.create"]);
    expect(s.sent[1].audio).toBe(pcm(5, -5));
    s.peer({ type: "conversation.item.input_audio_transcription.completed", transcript: "  查一下进度  " });
    s.peer({ type: "response.created", response: { id: "r1" } });
    s.peer({ type: "response.output_audio.delta", delta: pcm(1, 2) });
    s.peer({ type: "response.output_audio.delta", delta: pcm(3) });
    s.peer({ type: "response.output_audio_transcript.delta", delta: "还没有" });
    s.peer({ type: "response.output_audio_transcript.delta", delta: "任务。" });
    s.peer({ type: "response.done", response: { id: "r1", status: "completed" } });
    expect(heard).toHaveBeenCalledWith("查一下进度");
    expect(speaking).toHaveBeenCalledTimes(1);
    expect(caption).toHaveBeenLastCalledWith("还没有任务。");
    expect(s.speaker.written.map((w) => [...w])).toEqual([[1, 2], [3]]);
    expect(s.exchanges).toEqual([{ ok: true, kind: "reply" }]);
    expect(s.link.busy).toBe(false);
  });

  it.each([
    ["a response that is not completed", [{ type: "response.done", response: { id: "r1", status: "failed" } }], "response_failed"],
    ["a reply without audio", [{ type: "response.done", response: { id: "r1", status: "completed" } }], "no_audio"],
  ])("fails the exchange on %s", (_name, frames, reason) => {
    const s = setup();
    s.open();
    s.link.commit();
    s.peer({ type: "response.created", response: { id: "r1" } });
    for (const f of frames) s.peer(f);
    expect(s.exchanges).toEqual([{ ok: false, reason }]);
    expect(s.closed).toEqual([]);
  });

  it("a muted reply plays nothing and needs no audio", () => {
    const s = setup();
    s.open();
    s.link.setMuted(true);
    s.link.commit();
    s.peer({ type: "response.output_audio.delta", delta: pcm(1) });
    s.peer({ type: "response.done", response: { status: "completed" } });
    expect(s.speaker.written).toEqual([]);
    expect(s.exchanges).toEqual([{ ok: true, kind: "reply" }]);
  });

  it("ends the link when the speaker refuses the audio", () => {
    const s = setup({ speaker: fakeSpeaker("speaker_full") });
    s.open();
    s.link.commit();
    s.peer({ type: "response.output_audio.delta", delta: pcm(1) });
    expect(s.closed).toEqual(["speaker_full"]);
    expect(s.exchanges).toEqual([{ ok: false, reason: "call_ended" }]);
  });

  it("the response deadline of 16 s is renewed by every audio delta", () => {
    const s = setup();
    s.open();
    s.link.commit();
    s.clock.advance(LINK_LIMITS.responseMs - 1);
    s.peer({ type: "response.output_audio.delta", delta: pcm(1) });
    s.clock.advance(LINK_LIMITS.responseMs - 1);
    expect(s.closed).toEqual([]);
    s.clock.advance(1);
    expect(s.closed).toEqual(["lost"]);
  });

  it("cancelling clears the speaker and the input, cancels the started response and waits 4 s for it", () => {
    const s = setup();
    s.open();
    s.link.commit();
    s.peer({ type: "response.created", response: { id: "r9" } });
    s.link.cancelExchange();
    expect(s.speaker.cleared).toBeGreaterThan(0);
    expect(s.sent.slice(-2)).toEqual([{ type: "input_audio_buffer.clear" }, { type: "response.cancel", response_id: "r9" }]);
    // Audio still in flight for the cancelled response is dropped.
    s.peer({ type: "response.output_audio.delta", delta: pcm(1) });
    expect(s.speaker.written).toEqual([]);
    s.peer({ type: "response.done", response: { id: "r9", status: "cancelled" } });
    expect(s.exchanges).toEqual([{ ok: false, reason: "cancelled" }]);
    s.clock.advance(LINK_LIMITS.cancelMs);
    expect(s.closed).toEqual([]);

    const silent = setup();
    silent.open();
    silent.link.commit();
    silent.peer({ type: "response.created", response: { id: "r1" } });
    silent.link.cancelExchange();
    silent.clock.advance(LINK_LIMITS.cancelMs);
    expect(silent.closed).toEqual(["lost"]);
  });

  it("closing ends a running exchange with call_ended", () => {
    const s = setup();
    s.open();
    s.link.commit();
    s.link.close();
    expect(s.exchanges).toEqual([{ ok: false, reason: "call_ended" }]);
    expect(s.closed).toEqual(["call_ended"]);
    s.peer({ type: "response.done", response: { status: "completed" } });
    expect(s.exchanges).toHaveLength(1);
  });

  it("answers the tools after the speaker drained, then reads our own receipt", async () => {
    const speaker = fakeSpeaker();
    const draft = vi.fn(() => ({ status: "awaiting_tap" as const, action: "call.send" as const }));
    const s = setup({ speaker, events: { onDraft: draft } });
    s.open();
    s.link.commit();
    s.peer({ type: "response.created", response: { id: "r1" } });
    s.peer({ type: "response.output_audio.delta", delta: pcm(1) });
    s.peer({ type: "response.function_call_arguments.done", call_id: "c1", name: "draft_instruction", arguments: JSON.stringify({ text: " 整理周报 " }) });
    s.peer({ type: "response.function_call_arguments.done", call_id: "c2", name: "draft_instruction", arguments: JSON.stringify({ text: "第二份" }) });
    speaker.hold();
    s.peer({ type: "response.done", response: { id: "r1", status: "completed" } });
    await tick();
    expect(draft).not.toHaveBeenCalled();
    speaker.release();
    await tick();
    expect(draft).toHaveBeenCalledWith("整理周报");
    const outputs = s.sent.filter((m) => m.type === "conversation.item.create").map((m) => m.item);
    expect(outputs).toEqual([
      { type: "function_call_output", call_id: "c1", output: JSON.stringify({ status: "awaiting_tap" }) },
      // Once per exchange: the second draft is refused.
      { type: "function_call_output", call_id: "c2", output: JSON.stringify({ status: "unavailable" }) },
    ]);
    const announcement = s.sent.at(-1) as { type: string; response: { instructions: string; tool_choice: string } };
    expect(announcement.type).toBe("response.create");
    expect(announcement.response.instructions).toContain(JSON.stringify("call.tapHint(call.send)"));
    expect(announcement.response.tool_choice).toBe("none");
    expect(s.link.busy).toBe(true);
  });

  it("a tool in an announcement fails it with tool_limit", () => {
    const s = setup();
    s.open();
    s.link.announce("我在听。");
    s.peer({ type: "response.output_audio.delta", delta: pcm(1) });
    s.peer({ type: "response.function_call_arguments.done", call_id: "c1", name: "task_status", arguments: "{}" });
    s.peer({ type: "response.done", response: { status: "completed" } });
    expect(s.exchanges).toEqual([{ ok: false, reason: "tool_limit" }]);
  });
});

describe("tool answers and receipts", () => {
  const events = { onDraft: () => ({ status: "review_open" as const, action: "call.append" as const }), onTaskStatus: () => ({ status: "text" as const, text: "执行中" }) };
  it.each([
    ["task_status without arguments", "task_status", "", false, { name: "task_status", answer: { status: "text", text: "执行中" } }],
    ["task_status with arguments", "task_status", '{"id":"t1"}', false, { name: "other" }],
    ["a draft", "draft_instruction", '{"text":"写周报"}', false, { name: "draft_instruction", answer: { status: "review_open", action: "call.append" } }],
    ["a second draft", "draft_instruction", '{"text":"写周报"}', true, { name: "draft_instruction", answer: { status: "unavailable" } }],
    ["a blank draft", "draft_instruction", '{"text":"  "}', false, { name: "draft_instruction", answer: { status: "unavailable" } }],
    ["a draft with another field", "draft_instruction", '{"text":"a","send":true}', false, { name: "draft_instruction", answer: { status: "unavailable" } }],
    ["a draft over 4 000 characters", "draft_instruction", JSON.stringify({ text: "字".repeat(4001) }), false, { name: "draft_instruction", answer: { status: "unavailable" } }],
    ["arguments that are not JSON", "draft_instruction", "{text", false, { name: "other" }],
    ["an unknown tool", "send_task", '{"text":"a"}', false, { name: "other" }],
  ])("%s", (_name, name, args, drafted, want) => {
    expect(answerTool(name, args, drafted, events)).toEqual(want);
  });

  it.each([
    [[{ name: "task_status", answer: { status: "none" } }], { key: "call.noUpdate" }],
    [[{ name: "task_status", answer: { status: "unconfirmed" } }], { key: "call.grokUnconfirmed" }],
    [[{ name: "task_status", answer: { status: "text", text: "已排队" } }], { text: "已排队" }],
    [[{ name: "other" }], { key: "call.grokUnavailable" }],
    [[{ name: "draft_instruction", answer: { status: "unavailable", held: true } }], { key: "call.grokHeld" }],
    [[{ name: "task_status", answer: { status: "none" } }, { name: "draft_instruction", answer: { status: "awaiting_tap", action: "call.send" } }], { key: "call.tapHint", params: { action: "call.send" } }],
    [[], null],
  ] as const)("receipt %#", (answers, want) => {
    expect(toolReceipt(answers as never)).toEqual(want);
  });
});
