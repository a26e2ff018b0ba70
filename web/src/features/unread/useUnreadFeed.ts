// Keeps the unread store fed with the Hub's two message lists while an
// account is signed in: the reply inbox first, then the person list, so that
// a first look holds both halves at once.
import type { HubConfig } from "#/hub/config";
import { fetchReplyInbox, fetchUserMessages, USER_WINDOW_POLL } from "#/hub/messages";
import { usePoll } from "#/hub/poll/usePoll";
import { ingestInboxMessagesBody, ingestUserMessagesBody } from "./store";

export const UNREAD_FEED_INTERVAL_MS = 10000;

export async function readUnreadOnce(cfg: HubConfig, username: string): Promise<void> {
  if (username) ingestInboxMessagesBody(await fetchReplyInbox(cfg), username);
  ingestUserMessagesBody(await fetchUserMessages(cfg, USER_WINDOW_POLL));
}

export function useUnreadFeed(cfg: HubConfig | null, username: string, intervalMs: number = UNREAD_FEED_INTERVAL_MS): void {
  usePoll(
    async () => {
      if (cfg) await readUnreadOnce(cfg, username);
    },
    intervalMs,
    [cfg?.serverUrl, cfg?.token, cfg?.networkId, username],
  );
}
