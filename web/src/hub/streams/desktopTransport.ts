import type { NativeCommandArgs } from "#/platform/generated/commands";
import type { HubConfig } from "#/platform/hubConfig";
import { loadBridge } from "#/platform/native";
import { messageOf } from "../errors";
import { Backoff, globalTimers, type CloseStream, type StreamEvent, type StreamHandlers, type Timers } from "./sse";

export type StreamKind = "network" | "user";

interface StreamPayload {
  kind?: unknown;
  stream_id?: unknown;
  state?: unknown;
  error?: unknown;
  event?: unknown;
}

type StreamCommand = `${"start" | "stop"}_${StreamKind}_event_stream`;

// What the desktop transport needs from the shell; tests hand in a fake.
export interface DesktopStreamBridge {
  listen(event: string, handler: (e: { payload: unknown }) => void): Promise<() => void>;
  invoke<C extends StreamCommand>(command: C, args: NativeCommandArgs[C]): Promise<unknown>;
}

export const defaultDesktopBridge = async (): Promise<DesktopStreamBridge> => {
  const bridge = await loadBridge();
  return {
    listen: (name, handler) => bridge.event.listen(name, handler),
    invoke: (command, args) => bridge.invoke(...([command, args] as Parameters<typeof bridge.invoke>)),
  };
};

const EVENT_NAME: Record<StreamKind, string> = { network: "network-event-stream", user: "user-event-stream" };
const ID_PREFIX: Record<StreamKind, string> = { network: "logs-", user: "user-" };

export function newStreamId(kind: StreamKind, now = Date.now(), random = Math.random): string {
  return `${ID_PREFIX[kind]}${now}-${random().toString(36).slice(2, 10)}`;
}

export interface DesktopStreamOptions {
  bridge?: () => Promise<DesktopStreamBridge>;
  timers?: Timers;
  now?: () => number;
  streamId?: string;
}

// The native task never reconnects by itself: every "disconnected" it
// reports is answered here with a new start under the same identity.
export function openDesktopStream(kind: StreamKind, cfg: HubConfig, handlers: StreamHandlers, options: DesktopStreamOptions = {}): CloseStream {
  const timers = options.timers ?? globalTimers;
  const now = options.now ?? Date.now;
  const streamId = options.streamId ?? newStreamId(kind);
  const backoff = new Backoff();
  const startArgs = { streamId, serverUrl: cfg.serverUrl, token: cfg.token, networkId: cfg.networkId ?? "" };
  let closed = false;
  let pending: unknown = null;
  let unlisten: (() => void) | null = null;
  let bridge: DesktopStreamBridge | null = null;

  const report = (state: Parameters<NonNullable<StreamHandlers["onState"]>>[0], error?: string) => {
    if (!closed) handlers.onState?.(state, error);
  };

  const start = async (): Promise<boolean> => {
    try {
      await bridge!.invoke(`start_${kind}_event_stream`, startArgs);
      return true;
    } catch (error) {
      report("disconnected", messageOf(error));
      return false;
    }
  };

  const scheduleReconnect = () => {
    if (pending !== null || closed) return;
    pending = timers.setTimeout(() => {
      pending = null;
      if (!closed) void start();
    }, backoff.take());
  };

  const onPayload = (raw: unknown) => {
    if (closed || typeof raw !== "object" || raw === null) return;
    const payload = raw as StreamPayload;
    if (payload.stream_id !== streamId) return;
    if (payload.kind === "event") {
      if (typeof payload.event !== "object" || payload.event === null) return;
      const event = payload.event as StreamEvent;
      handlers.onEvent(kind === "network" ? { ...event, _at: now() } : event);
      return;
    }
    const state = payload.state;
    if (state !== "connecting" && state !== "connected" && state !== "disconnected") return;
    const error = typeof payload.error === "string" && payload.error ? payload.error : undefined;
    report(state, error);
    if (state === "connected") backoff.reset();
    if (state === "disconnected") scheduleReconnect();
  };

  void (async () => {
    report("connecting");
    try {
      bridge = await (options.bridge ?? defaultDesktopBridge)();
      const off = await bridge.listen(EVENT_NAME[kind], (e) => onPayload(e.payload));
      if (closed) {
        off();
        return;
      }
      unlisten = off;
    } catch (error) {
      report("disconnected", messageOf(error));
      return;
    }
    await start();
  })();

  return () => {
    if (closed) return;
    closed = true;
    if (pending !== null) timers.clearTimeout(pending);
    pending = null;
    unlisten?.();
    unlisten = null;
    if (bridge) void bridge.invoke(`stop_${kind}_event_stream`, { streamId }).catch(() => {});
  };
}
