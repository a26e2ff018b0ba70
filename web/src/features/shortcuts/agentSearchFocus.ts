import { ListenerSet } from "#/platform/listenerSet";

// A focus request for the agents search field. The shortcut may switch the
// screen first, so the field may not exist yet: the request waits until the
// list that owns the field consumes it (at mount, or when told).
let pending = false;
const listeners = new ListenerSet();

export function requestAgentSearchFocus(): void {
  pending = true;
  listeners.notify();
}

export function consumeAgentSearchFocus(): boolean {
  const was = pending;
  pending = false;
  return was;
}

export const subscribeAgentSearchFocus = (listener: () => void): (() => void) => listeners.add(listener);
