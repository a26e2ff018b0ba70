import { describe, expect, it, vi } from "vitest";
import { audioPlayerHolder, claimAudioPlayer, stopAllAudio } from "./singlePlayer";

describe("claimAudioPlayer", () => {
  it("stops the holder before, and a late release of the old claim leaves the new one", () => {
    const stopA = vi.fn();
    const stopB = vi.fn(() => {
      throw new Error("already gone");
    });
    const a = claimAudioPlayer("card", stopA);
    const b = claimAudioPlayer("ravo-call", stopB);
    expect(stopA).toHaveBeenCalledTimes(1);
    a.release();
    expect(audioPlayerHolder()).toBe("ravo-call");
    expect(b.held()).toBe(true);
    const c = claimAudioPlayer("ravo-voice-preview", () => {});
    expect(stopB).toHaveBeenCalledTimes(1);
    expect(c.held()).toBe(true);
    stopAllAudio();
    expect(audioPlayerHolder()).toBeNull();
  });
});
