// Reads a call's reply sentences aloud one after the other, in index order
// whatever order they arrive in, fetching up to `prefetch` clips ahead. An
// abort starts a new generation: anything of the old one that still
// settles is ignored.

export interface SpeechDriver<Clip> {
  speak(text: string, signal: AbortSignal, onStart: () => void): Promise<void>;
  prefetch?(text: string, signal: AbortSignal): Promise<Clip | null>;
  playClip?(clip: Clip, signal: AbortSignal, onStart: () => void): Promise<void>;
}

export interface QueueEvents {
  onBuffering?(): void;
  onSentenceStart?(index: number, text: string): void;
  onSpeakingStart?(): void;
  onError?(error: unknown): void;
  onIdle?(): void;
}

interface Item<Clip> {
  index: number;
  text: string;
  clip?: Promise<Clip | null>;
}

export class SentenceTtsQueue<Clip = unknown> {
  private queue: Item<Clip>[] = [];
  private nextIndex = 0;
  private generation = 0;
  private active = false;
  private playing = false;
  private spoke = false;
  private controller = new AbortController();
  private fetching = 0;
  private idleWaiters: Array<() => void> = [];

  constructor(
    private readonly driver: SpeechDriver<Clip>,
    private readonly events: QueueEvents = {},
    private readonly prefetchLimit = 2,
  ) {}

  enqueue(text: string, index?: number): void {
    const trimmed = text.trim();
    if (!trimmed) return;
    const at = index ?? this.nextIndex;
    this.nextIndex = Math.max(this.nextIndex, at + 1);
    const item: Item<Clip> = { index: at, text: trimmed };
    const before = this.queue.findIndex((q) => q.index > at);
    if (before < 0) this.queue.push(item);
    else this.queue.splice(before, 0, item);
    if (!this.active) {
      this.active = true;
      this.spoke = false;
      this.events.onBuffering?.();
    }
    this.fill();
    void this.pump();
  }

  private fill() {
    if (!this.driver.prefetch) return;
    for (const item of this.queue) {
      if (this.fetching >= Math.max(1, this.prefetchLimit)) return;
      if (item.clip) continue;
      this.fetching += 1;
      const gen = this.generation;
      item.clip = this.driver
        .prefetch(item.text, this.controller.signal)
        .catch(() => null)
        .finally(() => {
          if (gen !== this.generation) return;
          this.fetching -= 1;
          this.fill();
        });
    }
  }

  private async pump() {
    if (this.playing) return;
    this.playing = true;
    const gen = this.generation;
    // Sentences arriving in one burst are ordered before the first plays.
    await Promise.resolve();
    while (gen === this.generation && this.queue.length) {
      const item = this.queue.shift()!;
      this.events.onSentenceStart?.(item.index, item.text);
      const onStart = () => {
        if (gen !== this.generation || this.spoke) return;
        this.spoke = true;
        this.events.onSpeakingStart?.();
      };
      try {
        const clip = item.clip ? await item.clip : null;
        if (gen !== this.generation) break;
        if (clip !== null && this.driver.playClip) await this.driver.playClip(clip, this.controller.signal, onStart);
        else await this.driver.speak(item.text, this.controller.signal, onStart);
      } catch (e) {
        if (gen === this.generation) this.events.onError?.(e);
      }
      this.fill();
    }
    if (gen !== this.generation) return;
    this.playing = false;
    this.becomeIdle();
  }

  private becomeIdle() {
    const was = this.active;
    this.active = false;
    this.nextIndex = 0;
    if (was) this.events.onIdle?.();
    for (const w of this.idleWaiters.splice(0)) w();
  }

  abort(): void {
    this.generation += 1;
    this.controller.abort();
    this.controller = new AbortController();
    this.queue = [];
    this.fetching = 0;
    this.playing = false;
    this.becomeIdle();
  }

  whenIdle(): Promise<void> {
    if (!this.playing && this.queue.length === 0) return Promise.resolve();
    return new Promise((r) => this.idleWaiters.push(r));
  }
}
