import { describe, expect, it } from "vitest";
import { IDLE, insertAtSelection, voiceStep, type VoiceEvent, type VoiceState } from "./voiceStep";

const at = (phase: VoiceState["phase"], extra: Partial<VoiceState> = {}): VoiceState => ({ ...IDLE, phase, startedAt: 1000, pressY: 300, ...extra });

describe("voiceStep transitions", () => {
  const cases: Array<[string, VoiceState, VoiceEvent, VoiceState["phase"], string | null, string | null]> = [
    ["press configured", IDLE, { type: "press", configured: true, y: 300 }, "starting", "startRecording", null],
    ["press unconfigured", IDLE, { type: "press", configured: false }, "idle", "routeToSettings", "voice.err.unconfiguredLink"],
    ["press while recording is ignored", at("recording"), { type: "press", configured: true }, "recording", null, null],
    ["started only from starting", at("idle"), { type: "started", at: 5 }, "idle", null, null],
    ["start failed", at("starting"), { type: "startFailed", reason: "麦克风权限被拒绝" }, "idle", null, "voice.err.raw"],
    ["slide 60 px arms cancel", at("recording"), { type: "move", y: 240 }, "cancelArmed", null, null],
    ["slide 59 px stays", at("recording"), { type: "move", y: 241 }, "recording", null, null],
    ["slide back disarms", at("cancelArmed"), { type: "move", y: 280 }, "recording", null, null],
    ["desktop zone toText", at("recording"), { type: "move", zone: "toText" }, "toTextArmed", null, null],
    ["move while idle", IDLE, { type: "move", y: 0 }, "idle", null, null],
    ["release while starting", at("starting"), { type: "release", at: 9000, platform: "desktop" }, "idle", "discardRecording", null],
    ["release in cancel zone", at("cancelArmed"), { type: "release", at: 9000, platform: "web" }, "idle", "discardRecording", "voice.cancelled"],
    ["release after 0.5 s on web", at("recording"), { type: "release", at: 1500, platform: "web" }, "idle", "discardRecording", "voice.tooShort"],
    ["release after 0.5 s on desktop", at("recording"), { type: "release", at: 1500, platform: "desktop" }, "idle", "discardRecording", "voice.tooShortDesktop"],
    ["release at 0.6 s transcribes", at("recording"), { type: "release", at: 1600, platform: "desktop" }, "transcribing", "stopAndTranscribe", null],
    ["tick before the limit", at("recording"), { type: "tick", at: 60_999 }, "recording", null, null],
    ["tick at 60 s transcribes", at("recording"), { type: "tick", at: 61_000 }, "transcribing", "stopAndTranscribe", "voice.limitReached"],
    ["tick at 60 s cancel-armed discards", at("cancelArmed"), { type: "tick", at: 61_000 }, "idle", "discardRecording", "voice.cancelled"],
    ["transcribed text inserts", at("transcribing"), { type: "transcribed", text: " 你好 " }, "idle", "insertText", null],
    ["transcribed empty", at("transcribing"), { type: "transcribed", text: "  " }, "idle", null, "voice.nothingHeard"],
    ["transcribed after a terminate is dropped", IDLE, { type: "transcribed", text: "late" }, "idle", null, null],
    ["failure", at("transcribing"), { type: "failed", message: "x" }, "idle", null, "voice.err.raw"],
    ["terminate while recording", at("recording"), { type: "terminate" }, "idle", "discardRecording", "voice.cancelled"],
    ["the grant moved on while recording", at("cancelArmed"), { type: "terminate", notice: "asr.hubChanged" }, "idle", "discardRecording", "asr.hubChanged"],
  ];
  it.each(cases)("%s", (_name, state, event, phase, effect, notice) => {
    const out = voiceStep(state, event);
    expect(out.state.phase).toBe(phase);
    expect(out.effect).toBe(effect);
    expect(out.state.notice?.key ?? null).toBe(notice);
  });

  it("sends on release only from the neutral zone", () => {
    expect(voiceStep(at("recording"), { type: "release", at: 5000, sendOnRelease: true, platform: "web" }).state.sendWhenDone).toBe(true);
    expect(voiceStep(at("toTextArmed"), { type: "release", at: 5000, sendOnRelease: true, platform: "web" }).state.sendWhenDone).toBe(false);
    expect(voiceStep(at("transcribing", { sendWhenDone: true }), { type: "transcribed", text: "go" }).effect).toBe("sendText");
  });

  it("keeps the 60 s notice past the insertion", () => {
    const limited = voiceStep(at("recording"), { type: "tick", at: 70_000 }).state;
    expect(voiceStep(limited, { type: "transcribed", text: "好" }).state.notice).toEqual({ key: "voice.limitReached", params: { seconds: 60 } });
  });
});

describe("insertAtSelection", () => {
  it.each([
    ["中文|", "中文", 2, 2, "OK", "中文OK", 4],
    ["a| + b", "a", 1, 1, "b", "a b", 3],
    ["between words", "ab", 1, 1, "X", "a X b", 3],
    ["replaces the selection", "hello world", 6, 11, "there", "hello there", 11],
    ["digits on the right", "x 42", 0, 0, "7", "7 x 42", 1],
    ["clamped bounds", "ab", 5, 9, "c", "ab c", 4],
    ["bounds reversed", "abcd", 3, 1, "中", "a中d", 2],
  ])("%s", (_name, value, start, end, text, expected, cursor) => {
    expect(insertAtSelection(value, start, end, text)).toEqual({ value: expected, cursor });
  });

  it("never splits a surrogate pair", () => {
    const value = "a😀b";
    // A start inside the pair moves before it, an end inside moves after it.
    expect(insertAtSelection(value, 2, 2, "中").value).toBe("a中😀b");
    expect(insertAtSelection(value, 1, 2, "中").value).toBe("a中b");
  });
});
