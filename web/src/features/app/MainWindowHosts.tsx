// What only the main window runs for its account: the tray's model and
// actions, and the chat notifications.
import { useEffect, useRef } from "react";
import { NotificationDriverHost } from "#/features/notify/NotificationDriverHost";
import type { ScreenState } from "#/features/shell/screenState";
import { bindTrayForAccount } from "#/features/tray/trayBinding";
import type { HubConfig } from "#/platform/hubConfig";

export interface MainWindowHostsProps {
  cfg: HubConfig;
  setScreen(screen: ScreenState): void;
  openTask(taskId: string): void;
}

export function MainWindowHosts({ cfg, setScreen, openTask }: MainWindowHostsProps) {
  // A notification's message id is the chat's task to focus, without a
  // highlight: the user came for the conversation.
  const openChat = (alias: string, messageId?: string) =>
    setScreen(messageId ? { name: "chat", alias, focusTaskId: messageId, focusSilent: true } : { name: "chat", alias });
  const handlers = useRef({ openChat, openTask });
  useEffect(() => {
    handlers.current = { openChat, openTask };
  });
  const { serverUrl, token, profileId } = cfg;
  useEffect(
    () =>
      bindTrayForAccount(cfg, {
        openChat: (alias, messageId) => handlers.current.openChat(alias, messageId),
        openTask: (taskId) => handlers.current.openTask(taskId),
      }),
    // The binding follows the account, not each render's copy of it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [serverUrl, token, profileId],
  );
  return <NotificationDriverHost cfg={cfg} openChat={openChat} openTask={(taskId) => openTask(taskId)} />;
}
