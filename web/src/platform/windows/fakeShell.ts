// Test support: a shell with windows by label and the host's event rules
// (emit reaches every listening window, the sender included; emit_to one
// label; nobody listening means the event is dropped), delivered after the
// call returns as the host's main loop does.
import type { Monitor } from "#/platform/bridge";
import type { CreateOutcome, WindowHost } from "./windowHost";

type Handler = (payload: unknown) => void;

export interface FakeCall {
  label: string;
  name: string;
  args: Record<string, unknown>;
}

export class FakeShell {
  readonly windows = new Map<string, { title: string; background?: string }>();
  readonly calls: FakeCall[] = [];
  private readonly listeners = new Map<string, Map<string, Set<Handler>>>();
  private readonly moveHandlers = new Map<string, Set<() => void>>();
  // What the next creation answers; "silent" never answers.
  createAnswer: (label: string) => CreateOutcome | "silent" = () => ({ created: true });
  monitor: Monitor | null = null;
  failing = new Set<string>();
  bounds = { x: 0, y: 0, width: 800, height: 600, scale: 1, maximized: false, minimized: false };

  constructor(labels: string[] = ["main"]) {
    for (const label of labels) this.windows.set(label, { title: "" });
  }

  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  moveOrResize(label: string): void {
    for (const h of this.moveHandlers.get(label) ?? []) h();
  }

  private deliver(label: string, event: string, payload: unknown): void {
    const handlers = this.listeners.get(label)?.get(event);
    if (!handlers) return;
    const copy = JSON.parse(JSON.stringify(payload ?? null));
    for (const h of [...handlers]) h(copy);
  }

  page(label: string, inShell = true): WindowHost {
    const record = async (name: string, args: Record<string, unknown> = {}) => {
      this.calls.push({ label, name, args });
      if (this.failing.has(name)) throw `${name} failed`;
    };
    const target = async (name: string, other: string, args: Record<string, unknown> = {}) => {
      await record(name, { label: other, ...args });
      const win = this.windows.get(other);
      if (!win) throw "window not found";
      return win;
    };
    return {
      inShell: () => inShell,
      ownLabel: () => (inShell ? label : null),
      exists: async (other) => {
        await record("get_all_webviews");
        return this.windows.has(other);
      },
      create: async (other, options) => {
        await record("create_webview_window", { ...options, label: other });
        if (this.windows.has(other)) return { created: false, error: `window label \`${other}\` already exists` };
        const answer = this.createAnswer(other);
        if (answer === "silent") return new Promise<CreateOutcome>(() => {});
        if (answer.created) this.windows.set(other, { title: options.title ?? "" });
        return answer;
      },
      show: async (other) => void (await target("show", other)),
      setFocus: async (other) => void (await target("set_focus", other)),
      unminimize: async (other) => void (await target("unminimize", other)),
      close: async (other) => {
        await target("close", other);
        this.windows.delete(other);
        this.listeners.delete(other);
      },
      setTitle: async (other, value) => void ((await target("set_title", other, { value })).title = value),
      setBackgroundColor: async (other, color) => void ((await target("set_background_color", other, { color })).background = color),
      currentMonitor: async (other) => (await target("current_monitor", other), this.monitor),
      scaleFactor: async (other) => (await target("scale_factor", other), this.bounds.scale),
      innerSize: async (other) => (await target("inner_size", other), { width: this.bounds.width, height: this.bounds.height }),
      outerPosition: async (other) => (await target("outer_position", other), { x: this.bounds.x, y: this.bounds.y }),
      isMaximized: async (other) => (await target("is_maximized", other), this.bounds.maximized),
      isMinimized: async (other) => (await target("is_minimized", other), this.bounds.minimized),
      emit: async (event, payload) => {
        await record("emit", { event, payload });
        void Promise.resolve().then(() => {
          for (const other of this.listeners.keys()) this.deliver(other, event, payload);
        });
      },
      emitTo: async (other, event, payload) => {
        await record("emit_to", { target: other, event, payload });
        void Promise.resolve().then(() => this.deliver(other, event, payload));
      },
      listen: async <T>(event: string, handler: (payload: T) => void) => {
        await record("listen", { event });
        let byEvent = this.listeners.get(label);
        if (!byEvent) this.listeners.set(label, (byEvent = new Map()));
        let set = byEvent.get(event);
        if (!set) byEvent.set(event, (set = new Set()));
        const h = handler as Handler;
        set.add(h);
        return () => void set.delete(h);
      },
      onMovedOrResized: async (handler) => {
        let set = this.moveHandlers.get(label);
        if (!set) this.moveHandlers.set(label, (set = new Set()));
        set.add(handler);
        return () => void set.delete(handler);
      },
    };
  }
}

// Lets queued deliveries and the awaits behind them run.
export const settle = async (rounds = 10) => {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
};
