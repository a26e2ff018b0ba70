import { ListenerSet } from "#/platform/listenerSet";
import { readStored, writeStored, type KeyValueStore, pageStorage } from "#/platform/storage";

export const pinStorageKey = (label: string) => `ravo_window_always_on_top_v1:${label}`;

export interface PinState {
  pinned: boolean;
  busy: boolean;
  restored: boolean;
}

// The window pin: always starts unpinned (also after a restart), and a press
// while a change runs is ignored.
export class WindowPin {
  private state: PinState = { pinned: false, busy: false, restored: false };
  private readonly listeners = new ListenerSet();

  constructor(
    private readonly label: string,
    private readonly setAlwaysOnTop: (value: boolean) => Promise<unknown>,
    private readonly storage: () => KeyValueStore | null = pageStorage,
    private readonly warn: (text: string) => void = (text) => console.warn(text),
  ) {}

  snapshot(): PinState {
    return this.state;
  }

  subscribe(l: () => void): () => void {
    return this.listeners.add(l);
  }

  private update(patch: Partial<PinState>): void {
    this.state = { ...this.state, ...patch };
    this.listeners.notify();
  }

  async restore(): Promise<void> {
    if (this.state.restored) return;
    this.update({ restored: true });
    const key = pinStorageKey(this.label);
    if (readStored(key, this.storage()) !== null) writeStored(key, "false", this.storage());
    try {
      await this.setAlwaysOnTop(false);
    } catch {
      this.warn("Failed to restore window pin state");
    }
  }

  async toggle(): Promise<void> {
    if (this.state.busy) return;
    const next = !this.state.pinned;
    this.update({ busy: true });
    try {
      await this.setAlwaysOnTop(next);
      this.update({ pinned: next, busy: false });
    } catch {
      this.warn("Failed to change window pin state");
      this.update({ busy: false });
    }
  }
}
