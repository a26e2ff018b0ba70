// The main window's tray and notification side for one account, as the
// root will wire it, for the browser tests: the unread feed, the tray
// binding and the notification driver, with what they open shown as text.
import { useEffect, useState } from "react";
import { bindUnreadAppState } from "#/features/unread/appState";
import { bindUnreadProfile, dispatchUnread } from "#/features/unread/store";
import { useUnreadFeed } from "#/features/unread/useUnreadFeed";
import { NotificationDriverHost } from "#/features/notify/NotificationDriverHost";
import { bindTrayForAccount } from "#/features/tray/trayBinding";
import type { HubConfig } from "#/platform/hubConfig";

export function TrayAccountHost({ cfg, username, intervalMs }: { cfg: HubConfig; username: string; intervalMs: number }) {
  const [opened, setOpened] = useState("");
  useEffect(() => {
    bindUnreadProfile(cfg.profileId ?? null);
    bindUnreadAppState();
  }, [cfg.profileId]);
  useUnreadFeed(cfg, username, intervalMs);
  const openChat = (agent: string, messageId?: string) => {
    dispatchUnread({ type: "conversation_opened", agent });
    setOpened(messageId ? `chat:${agent}:${messageId}` : `chat:${agent}`);
  };
  const openTask = (taskId: string, networkId?: string) => setOpened(`task:${networkId ?? ""}:${taskId}`);
  useEffect(() => bindTrayForAccount(cfg, { openChat, openTask }), [cfg]);
  return (
    <div style={{ padding: 16 }}>
      <div data-testid="e2e-opened">{opened}</div>
      <NotificationDriverHost cfg={cfg} openChat={openChat} openTask={openTask} />
    </div>
  );
}
