import type { WindowHost } from "./windowHost";

// A payload older than this when its window announces itself is not sent:
// the window took too long to load, and the user has moved on.
export const HAND_OVER_MAX_AGE_MS = 20000;

interface Pending<P> {
  payload: P;
  storedAt: number;
}

// The opener's side of handing a payload to a window that is still loading:
// a fresh page cannot receive an event before it listens, so the payload
// waits here until that window's ready event names it.
export class PendingHandOver<P> {
  private readonly pending = new Map<string, Pending<P>>();
  private listening: Promise<void> | null = null;

  constructor(
    private readonly host: WindowHost,
    private readonly readyEvent: string,
    private readonly showEvent: string,
    // The image viewer keeps only the last payload asked for, whatever the label.
    private readonly single: boolean,
    private readonly now: () => number = Date.now,
  ) {}

  private key(label: string): string {
    return this.single ? "" : label;
  }

  store(label: string, payload: P): void {
    this.pending.set(this.key(label), { payload, storedAt: this.now() });
  }

  drop(label: string): void {
    this.pending.delete(this.key(label));
  }

  peek(label: string): P | undefined {
    return this.pending.get(this.key(label))?.payload;
  }

  // Once per page; a failed install is tried again by the next open.
  ensureListening(): Promise<void> {
    this.listening ??= this.host
      .listen<{ label?: unknown }>(this.readyEvent, (ready) => this.answer(ready))
      .then(
        () => {},
        (error: unknown) => {
          this.listening = null;
          throw error;
        },
      );
    return this.listening;
  }

  private answer(ready: { label?: unknown } | null): void {
    const label = typeof ready?.label === "string" ? ready.label : "";
    if (!label) return;
    const entry = this.pending.get(this.key(label));
    if (!entry) return;
    if (this.now() - entry.storedAt > HAND_OVER_MAX_AGE_MS) {
      this.pending.delete(this.key(label));
      return;
    }
    void this.host.emitTo(label, this.showEvent, entry.payload).catch(() => {});
  }
}

// The receiving window keeps the newest payload: one whose `at` is older
// than the last accepted one is ignored, an equal one is taken.
export class NewestPayload {
  private last = -Infinity;

  accept(at: number): boolean {
    if (at < this.last) return false;
    this.last = at;
    return true;
  }
}
