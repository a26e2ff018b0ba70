// Where each attachment of a sending message stands (waiting, uploading,
// done, failed), for the row's file cards while the send runs. Kept apart
// from the outbox, which stores only finished uploads: a state is live
// information and goes with the page. Bounded, since rows that were sent
// never ask again.
import { useSyncExternalStore } from "react";
import { registerClearMemoryCacheHook } from "#/hub/caches/hooks";
import type { UploadState } from "./rowAttachments";

export const MAX_TRACKED_SENDS = 100;

const states = new Map<string, readonly UploadState[]>();
const listeners = new Set<() => void>();

const notify = () => listeners.forEach((fn) => fn());

export function markUploadState(id: string, index: number, state: UploadState): void {
  const before = states.get(id) ?? [];
  if (before[index] === state) return;
  const next = [...before];
  next[index] = state;
  states.delete(id);
  states.set(id, next);
  while (states.size > MAX_TRACKED_SENDS) states.delete(states.keys().next().value as string);
  notify();
}

export const uploadStatesOf = (id: string | null | undefined): readonly UploadState[] | undefined => (id ? states.get(id) : undefined);

export function forgetUploadStates(): void {
  if (!states.size) return;
  states.clear();
  notify();
}

registerClearMemoryCacheHook(forgetUploadStates);

function subscribe(fn: () => void): () => void {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

export function useUploadStates(id: string | null | undefined): readonly UploadState[] | undefined {
  return useSyncExternalStore(subscribe, () => uploadStatesOf(id));
}
