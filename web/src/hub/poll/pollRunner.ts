import { connectivity } from "#/hub/connectivity";

const STUCK_FACTOR = 4;

export function nextPollDelay(interval: number, duration: number): number {
  return Math.min(Math.max(interval, 2 * duration), 6 * interval);
}

export function delayAfterTail(interval: number, tailDuration: number, elapsed: number, backoff: number): number {
  const ranOn = Math.max(0, elapsed - tailDuration);
  return Math.max(0, Math.max(nextPollDelay(interval, tailDuration), backoff) - ranOn);
}

export type PollTask = ((first: boolean, markTail: () => void) => unknown) | (() => unknown);

export interface PollEnvironment {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  isActive(): boolean;
  onActivityChange(fn: () => void): () => void;
  subscribeReconnect(fn: () => void): () => void;
  backoff(interval: number): number;
  warn(text: string): void;
}

export function pageEnvironment(): PollEnvironment {
  const doc = (globalThis as { document?: Document }).document;
  return {
    now: () => Date.now(),
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
    isActive: () => !doc || doc.visibilityState === "visible",
    onActivityChange: (fn) => {
      if (!doc) return () => {};
      doc.addEventListener("visibilitychange", fn);
      return () => doc.removeEventListener("visibilitychange", fn);
    },
    subscribeReconnect: (fn) => connectivity.subscribeReconnect(fn),
    backoff: (interval) => connectivity.pollBackoffMs(interval),
    warn: (text) => console.warn(text),
  };
}

// One start of the polling routine: one poll in flight, stretched by slow or
// failing reads, paused while the page is inactive (unless a mode is given).
export class PollRunner {
  private stopped = false;
  private paused = false;
  private running = false;
  private startedAt = 0;
  private sequence = 0;
  private first = true;
  private timer: unknown = null;
  private readonly unsubscribes: Array<() => void> = [];

  constructor(
    private readonly task: () => PollTask,
    private readonly interval: () => number,
    private readonly mode: unknown,
    private readonly env: PollEnvironment = pageEnvironment(),
  ) {}

  start(): void {
    if (this.mode === false) return;
    const followsActivity = this.mode === undefined;
    if (followsActivity) {
      this.paused = !this.env.isActive();
      this.unsubscribes.push(
        this.env.onActivityChange(() => {
          if (this.env.isActive()) {
            this.paused = false;
            this.poll();
          } else {
            this.paused = true;
            this.cancelScheduled();
          }
        }),
      );
    }
    this.unsubscribes.push(
      this.env.subscribeReconnect(() => {
        if (!this.stopped && !this.paused && !this.running) this.poll();
      }),
    );
    this.poll();
  }

  stop(): void {
    this.stopped = true;
    this.cancelScheduled();
    for (const off of this.unsubscribes.splice(0)) off();
  }

  private cancelScheduled(): void {
    if (this.timer !== null) this.env.clearTimeout(this.timer);
    this.timer = null;
  }

  private schedule(ms: number): void {
    this.cancelScheduled();
    this.timer = this.env.setTimeout(() => {
      this.timer = null;
      this.poll();
    }, ms);
  }

  poll(): void {
    if (this.stopped || this.paused) return;
    const interval = this.interval();
    if (this.running) {
      const elapsed = this.env.now() - this.startedAt;
      if (elapsed <= STUCK_FACTOR * interval) {
        this.schedule(interval);
        return;
      }
      this.env.warn(`[usePoll] single-flight stuck for ${elapsed}ms (> ${STUCK_FACTOR}x${interval}ms); resetting`);
    }
    const id = ++this.sequence;
    this.running = true;
    const started = this.env.now();
    this.startedAt = started;
    let tailAt: number | null = null;
    const first = this.first;
    this.first = false;
    const task = this.task();
    let outcome: unknown;
    try {
      outcome =
        this.mode === undefined
          ? (task as () => unknown)()
          : (task as (f: boolean, m: () => void) => unknown)(first, () => {
              tailAt ??= this.env.now();
            });
    } catch {
      outcome = undefined;
    }
    Promise.resolve(outcome)
      .catch(() => {})
      .then(() => {
        if (id !== this.sequence) return;
        this.running = false;
        if (this.stopped || this.paused) return;
        const elapsed = this.env.now() - started;
        const tail = tailAt === null ? elapsed : tailAt - started;
        this.schedule(delayAfterTail(this.interval(), tail, elapsed, this.env.backoff(this.interval())));
      });
  }
}
