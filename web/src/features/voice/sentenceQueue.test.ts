import { describe, expect, it } from "vitest";
import { SentenceTtsQueue, type SpeechDriver } from "./sentenceQueue";

function driver(over: Partial<SpeechDriver<string>> = {}) {
  const played: string[] = [];
  const d: SpeechDriver<string> = {
    speak: async (text, _s, onStart) => {
      onStart();
      played.push(`speak:${text}`);
    },
    prefetch: async (text) => `clip:${text}`,
    playClip: async (clip, _s, onStart) => {
      onStart();
      played.push(clip);
    },
    ...over,
  };
  return { d, played };
}

describe("SentenceTtsQueue", () => {
  it("reads sentences enqueued as 2, 0, 1 in the order 0, 1, 2", async () => {
    const { played } = driver();
    // Hold the first clip so the three arrive before anything plays.
    let release: () => void = () => {};
    const gate = new Promise<void>((r) => (release = r));
    const held = driver({ prefetch: async (text) => (await gate, `clip:${text}`) });
    const q = new SentenceTtsQueue(held.d, {}, 3);
    q.enqueue("二", 2);
    q.enqueue("零", 0);
    q.enqueue("一", 1);
    release();
    await q.whenIdle();
    expect(held.played).toEqual(["clip:零", "clip:一", "clip:二"]);
    expect(played).toEqual([]);
  });

  it("a failed prefetch falls back to speaking the sentence", async () => {
    const { d, played } = driver({ prefetch: async (text) => (text === "坏" ? Promise.reject(new Error("x")) : `clip:${text}`) });
    const q = new SentenceTtsQueue(d);
    q.enqueue("好");
    q.enqueue("坏");
    await q.whenIdle();
    expect(played).toEqual(["clip:好", "speak:坏"]);
  });

  it("abort ignores a late clip of the old generation and raises idle", async () => {
    let late: (c: string) => void = () => {};
    const events: string[] = [];
    const { d, played } = driver({ prefetch: (text) => (text === "旧" ? new Promise((r) => (late = r)) : Promise.resolve(`clip:${text}`)) });
    const q = new SentenceTtsQueue(d, { onIdle: () => events.push("idle"), onBuffering: () => events.push("buffering") });
    q.enqueue("旧");
    q.abort();
    q.enqueue("新");
    late("clip:旧");
    await q.whenIdle();
    await new Promise((r) => setTimeout(r, 0));
    expect(played).toEqual(["clip:新"]);
    expect(events).toEqual(["buffering", "idle", "buffering", "idle"]);
  });

  it("ignores an empty sentence and keeps going after a playback error", async () => {
    const errors: unknown[] = [];
    const { d, played } = driver({ prefetch: undefined, speak: async (text) => (text === "错" ? Promise.reject(new Error("boom")) : void played.push(text)) });
    const q = new SentenceTtsQueue(d, { onError: (e) => errors.push(e) });
    q.enqueue("  ");
    q.enqueue("错");
    q.enqueue("对");
    await q.whenIdle();
    expect(played).toEqual(["对"]);
    expect(errors.length).toBe(1);
  });
});
