// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { zoneUnder } from "./VoiceInputButton";
import { IDLE, voiceStep, type VoiceState } from "./voiceStep";

// What lies under the held pointer, and what the recording then becomes.
describe("the talk control's zones under the pointer", () => {
  document.body.innerHTML = `
    <span data-voice-zone="cancel"><b id="in-cancel">x</b></span>
    <span id="to-text" data-voice-zone="toText"></span>
    <button id="hold" data-voice-zone="neutral"></button>
    <span id="odd" data-voice-zone="elsewhere"></span>
    <textarea id="composer"></textarea>`;
  const at = (id: string | null) => ({ elementFromPoint: () => (id ? document.getElementById(id) : null) });
  const recording: VoiceState = { ...IDLE, phase: "recording", startedAt: 0, pressY: 500 };

  it.each([
    // A target decides wherever it lies, even right beside the press point.
    ["in-cancel", 495, "cancel", "cancelArmed"],
    ["to-text", 400, "toText", "toTextArmed"],
    ["hold", 420, "neutral", "recording"],
    // Off the targets the slide distance decides.
    ["composer", 430, undefined, "cancelArmed"],
    ["composer", 460, undefined, "recording"],
    ["odd", 430, undefined, "cancelArmed"],
    [null, 441, undefined, "recording"],
  ] as const)("over #%s at y %i: zone %s, phase %s", (id, y, zone, phase) => {
    const found = zoneUnder(at(id), 10, y);
    expect(found).toBe(zone);
    expect(voiceStep(recording, { type: "move", y, zone: found }).state.phase).toBe(phase);
  });

  it("releasing over the transcribe target transcribes and never sends", () => {
    const armed = voiceStep(recording, { type: "move", y: 400, zone: "toText" }).state;
    const released = voiceStep(armed, { type: "release", at: 2000, sendOnRelease: true, platform: "desktop" });
    expect(released.effect).toBe("stopAndTranscribe");
    expect(released.state.sendWhenDone).toBe(false);
  });
});
