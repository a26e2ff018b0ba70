// The agents of the account with their latest activity and unread counts,
// kept current from the Hub's status and the shared unread store.
import { useEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { HubSession } from "#/hub/nodes/cache";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchStatus } from "#/hub/status";
import { currentAgentUnreadCounts, useUnread } from "#/features/unread/store";
import { bindConversationFlags, updateConversationFlags } from "../flags/flagStore";
import { pruneRevivedHidden } from "../flags/conversationFlags";
import { useConversationFlags } from "../flags/useConversationFlags";
import { conversationEntries, listSections } from "./entries";

export const CONVERSATIONS_POLL_MS = 10_000;

export function useConversationEntries(cfg: HubConfig) {
  const [sessions, setSessions] = useState<HubSession[]>([]);
  const [loaded, setLoaded] = useState(false);
  usePoll(
    async () => {
      const body = await fetchStatus(cfg);
      setSessions(Array.isArray(body.sessions) ? body.sessions : []);
      setLoaded(true);
    },
    CONVERSATIONS_POLL_MS,
    [cfg.serverUrl, cfg.token, cfg.networkId],
  );
  useEffect(() => bindConversationFlags({ profileId: cfg.profileId, serverUrl: cfg.serverUrl, username: cfg.username }), [cfg.profileId, cfg.serverUrl, cfg.username]);
  const unread = useUnread();
  const flags = useConversationFlags();
  const entries = useMemo(
    () =>
      conversationEntries({
        sessions,
        networkId: cfg.networkId ?? "",
        counts: currentAgentUnreadCounts(unread),
        inbox: unread.serverBody?.messages ?? [],
        replies: unread.replyRows,
        chatLatest: unread.chatLatest,
      }),
    [sessions, cfg.networkId, unread],
  );
  // A hidden conversation with newer activity is shown again for good.
  useEffect(() => {
    const latest = Object.fromEntries(entries.map((e) => [e.alias, e.latestAt]));
    updateConversationFlags((f) => pruneRevivedHidden(f, latest));
  }, [entries]);
  return { loaded, entries, sections: useMemo(() => listSections(entries, flags), [entries, flags]), flags };
}
