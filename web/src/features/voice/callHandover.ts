// A live call survives its screen being rebuilt for another layout: the old
// screen parks the call as it goes, and the new one takes it over when it
// is the same conversation of the same account. A call nobody takes over
// within the grace time ends, so a closed screen never leaves the
// microphone open or the call lock held.
import type { Clock } from "./callSession";

export const HANDOVER_GRACE_MS = 1500;

export interface HandoverTarget {
  alias: string;
  serverUrl: string;
  profileId?: string;
  username?: string;
  networkId?: string | null;
  token: string;
}

// The seven things that must match: alias, node (kept by the call itself),
// server, profile, user, network and token.
export function handoverKey(t: HandoverTarget): string {
  return JSON.stringify([t.alias, t.serverUrl.replace(/\/+$/, ""), t.profileId ?? "", t.username ?? "", t.networkId ?? "", t.token]);
}

interface Parked {
  key: string;
  nodeId: string;
  call: unknown;
  end: () => void;
  timer: unknown;
  clock: Clock;
}

let parked: Parked | null = null;

export function parkCall<T>(key: string, nodeId: string, call: T, end: () => void, clock: Clock, graceMs = HANDOVER_GRACE_MS): void {
  // One call at a time: a call still parked is ended, never replaced silently.
  endParkedCall();
  const entry: Parked = { key, nodeId, call, end, clock, timer: null };
  entry.timer = clock.setTimeout(() => {
    if (parked !== entry) return;
    parked = null;
    end();
  }, graceMs);
  parked = entry;
}

// The parked call when it belongs to this screen's conversation; a node the
// new screen already knows must be the call's node.
export function adoptCall<T>(key: string, nodeId?: string | null): { call: T; nodeId: string } | null {
  const entry = parked;
  if (!entry || entry.key !== key || (nodeId && nodeId !== entry.nodeId)) return null;
  parked = null;
  entry.clock.clearTimeout(entry.timer);
  return { call: entry.call as T, nodeId: entry.nodeId };
}

export function endParkedCall(): void {
  const entry = parked;
  if (!entry) return;
  parked = null;
  entry.clock.clearTimeout(entry.timer);
  entry.end();
}

export const hasParkedCall = () => parked !== null;
