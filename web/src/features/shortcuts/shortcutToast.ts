import { ListenerSet } from "#/platform/listenerSet";

export const SHORTCUT_TOAST_MS = 2000;

// A short notice that replaces the previous one and clears itself.
export class TimedNotice {
  private text: string | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly listeners = new ListenerSet();

  constructor(private readonly ms: number = SHORTCUT_TOAST_MS) {}

  show(text: string): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.text = text;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.text = null;
      this.listeners.notify();
    }, this.ms);
    this.listeners.notify();
  }

  current = (): string | null => this.text;
  subscribe = (listener: () => void): (() => void) => this.listeners.add(listener);
}

export const shortcutToast = new TimedNotice();
