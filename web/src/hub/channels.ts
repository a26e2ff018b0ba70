// Page-wide channels that tell open screens about group and direct
// messages and member presence as the user stream delivers them, and which
// group or direct conversation is open (so that a notice for it can be left
// out). A failing listener never keeps the others from hearing.
import { useSyncExternalStore } from "react";
import { registerClearMemoryCacheHook } from "./caches/hooks";
import type { GroupEvent, MemberPresence } from "./conversationModels";

type Listener<E> = (event: E) => void;

function channel<E>() {
  const listeners = new Set<Listener<E>>();
  return {
    subscribe(fn: Listener<E>): () => void {
      listeners.add(fn);
      return () => {
        listeners.delete(fn);
      };
    },
    emit(event: E): void {
      for (const fn of [...listeners]) {
        try {
          fn(event);
        } catch {
          // Ignored, as above.
        }
      }
    },
  };
}

function current<T>(initial: T) {
  let value = initial;
  const changes = channel<void>();
  return {
    get: () => value,
    set(next: T): void {
      if (Object.is(next, value)) return;
      value = next;
      changes.emit();
    },
    subscribe: (fn: () => void) => changes.subscribe(fn),
  };
}

export interface HumanDmEvent {
  network_id?: string;
  from_user_id?: string;
  message_id?: string;
  [field: string]: unknown;
}

const groupChat = channel<GroupEvent>();
const activeGroup = current<string | null>(null);
const groupNames = new Map<string, string>();
registerClearMemoryCacheHook(() => groupNames.clear());

export const subscribeGroupChat = groupChat.subscribe;
export const emitGroupChat = groupChat.emit;
export const setActiveGroup = (groupId: string | null) => activeGroup.set(groupId || null);
export const activeGroupId = activeGroup.get;
export const useActiveGroupId = () => useSyncExternalStore(activeGroup.subscribe, activeGroup.get);

export function rememberGroupName(groupId: string, name: string): void {
  if (groupId && name) groupNames.set(groupId, name);
}
export const groupNameFor = (groupId: string): string | undefined => groupNames.get(groupId);

const humanDm = channel<HumanDmEvent>();
const activePeer = current<string | null>(null);

export const subscribeHumanDm = humanDm.subscribe;
export const emitHumanDm = humanDm.emit;
export const setActiveDmPeer = (userId: string | null) => activePeer.set(userId || null);
export const activeDmPeer = activePeer.get;
export const useActiveDmPeer = () => useSyncExternalStore(activePeer.subscribe, activePeer.get);

const presence = channel<MemberPresence>();
export const subscribeMemberPresence = presence.subscribe;
export const emitMemberPresence = presence.emit;
