// The conversation's part in the unread counts: opening and leaving it, and
// reading it to the newest row, which also tells the Hub.
import { useEffect, useRef } from "react";
import type { HubConfig } from "#/hub/config";
import { ackAgentMessages, ackUserMessages, readServerUnreadByAgent, type MessagesBody } from "#/hub/messages";
import { unackedIdsForAgent } from "#/features/unread/counts";
import { currentUnackedIdsForAgent, dispatchUnread, getUnreadSnapshot, markAgentRepliesSeen, markAgentServerUnreadCleared } from "#/features/unread/store";
import { ackAgentUnread, createAckGate, type AckResult } from "../flags/ackAgentUnread";
import { conversationOpened } from "../flags/flagStore";
import { readPositionAction } from "./readAck";

export interface ReadAckInput {
  cfg: HubConfig;
  alias: string;
  fullyLoaded: boolean;
  atNewest: boolean;
  newestKey: string;
  // The person list the conversation read last (its proactive source).
  lastInbox(): MessagesBody | null;
}

const reportsByAgent = (body: MessagesBody | null | undefined): boolean => Boolean(body) && readServerUnreadByAgent(body as MessagesBody) !== null;

export function useReadAcknowledgement({ cfg, alias, fullyLoaded, atNewest, newestKey, lastInbox }: ReadAckInput): void {
  const acked = useRef<string | null>(null);
  const gate = useRef<((alias: string) => Promise<AckResult>) | null>(null);
  // One gate per conversation and account: arriving at the newest row while
  // an acknowledgement runs joins it.
  useEffect(() => {
    gate.current = createAckGate((who) =>
      ackAgentUnread(who, {
        ackAgent: (a) => ackAgentMessages(cfg, a),
        ackIds: (ids) => ackUserMessages(cfg, ids),
        // The shared store's ids and those of the list this screen read.
        idsFor: (a) => {
          const own = unackedIdsForAgent({ serverBody: lastInbox(), replyRows: [], replyUsername: "" }, a);
          return [...new Set([...currentUnackedIdsForAgent(a), ...own])];
        },
        clearServerUnread: markAgentServerUnreadCleared,
        warn: (message, error) => console.warn(message, error instanceof Error ? error.message : String(error)),
      }),
    );
    // The session's fields other than the server and token do not matter here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cfg.serverUrl, cfg.token, alias, lastInbox]);

  useEffect(() => {
    dispatchUnread({ type: "conversation_opened", agent: alias });
    conversationOpened({ profileId: cfg.profileId, serverUrl: cfg.serverUrl, username: cfg.username }, alias);
    return () => dispatchUnread({ type: "conversation_left" });
  }, [alias, cfg.profileId, cfg.serverUrl, cfg.username]);

  useEffect(() => {
    const action = readPositionAction({
      fullyLoaded,
      atNewest,
      newestKey,
      ackedKey: acked.current,
      hubCountsByAgent: reportsByAgent(getUnreadSnapshot().serverBody) || reportsByAgent(lastInbox()),
    });
    if (action.kind === "wait") return;
    if (action.kind === "away") {
      acked.current = null;
      dispatchUnread({ type: "conversation_opened", agent: alias });
      return;
    }
    dispatchUnread({ type: "rendered_to_latest", agent: alias });
    markAgentRepliesSeen(alias);
    if (!action.ackHub) return;
    acked.current = newestKey;
    void gate.current?.(alias).then((result) => {
      // The next arrival at the newest row tries again.
      if (result === "error" && acked.current === newestKey) acked.current = null;
    });
  }, [alias, fullyLoaded, atNewest, newestKey, lastInbox]);
}
