// The bound account's conversation flags for a component: it re-renders
// when they change, in this window or another.
import { useSyncExternalStore } from "react";
import { getConversationFlags, subscribeConversationFlags } from "./flagStore";
import type { ConversationFlags } from "./conversationFlags";

export const useConversationFlags = (): ConversationFlags => useSyncExternalStore(subscribeConversationFlags, getConversationFlags);
