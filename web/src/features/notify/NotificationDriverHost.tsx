// Mounts the notification driver in the main window for one signed-in
// account; it renders nothing.
import { useEffect, useRef } from "react";
import type { HubConfig } from "#/hub/config";
import { NotificationDriver, pageDriverDeps, setActiveNotificationDriver } from "./driver";
import { notifyProfileKey } from "./settings";

export interface NotificationDriverHostProps {
  cfg: HubConfig;
  openChat: (agent: string, messageId?: string) => void;
  openTask: (taskId: string, networkId?: string) => void;
}

export function NotificationDriverHost({ cfg, openChat, openTask }: NotificationDriverHostProps) {
  const handlers = useRef({ openChat, openTask });
  useEffect(() => {
    handlers.current = { openChat, openTask };
  });
  const profileKey = notifyProfileKey(cfg);
  useEffect(() => {
    const driver = new NotificationDriver({
      ...pageDriverDeps(),
      profileKey,
      openChat: (agent, messageId) => handlers.current.openChat(agent, messageId),
      openTask: (taskId, networkId) => handlers.current.openTask(taskId, networkId),
    });
    setActiveNotificationDriver(driver);
    const stop = driver.start();
    return () => {
      stop();
      setActiveNotificationDriver(null);
    };
  }, [profileKey]);
  return null;
}
