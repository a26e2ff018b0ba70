import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { ackUserMessages, noticeAckIds } from "#/hub/messages";
import type { DesktopMessageNotice } from "#/hub/streams/desktopMessage";
import { canOpenUserEventStream, openUserEventStream } from "#/hub/streams/open";
import type { StreamEvent } from "#/hub/streams/sse";
import { decisionEvent, disconnectDecisions } from "#/features/decisions/session";
import { MessageToast } from "./MessageToast";
import { channelSinks, noUserStreamSinks, routeUserEvent, SeenNoticeIds, type UserStreamSinks } from "./userEventRoute";

export type AcknowledgeNotice = (cfg: HubConfig, notice: DesktopMessageNotice, action: "shown" | "opened") => void;

const acknowledgeNotice: AcknowledgeNotice = (cfg, notice, action) => {
  const ids = noticeAckIds({ messageId: notice.messageId, kind: notice.kind, from: notice.from ?? undefined }, action);
  if (ids.length > 0) void ackUserMessages(cfg, ids).catch(() => {});
};

export interface UserStreamRouterProps {
  cfg: HubConfig | null;
  userId?: string;
  onOpenTask(taskId: string, notice: DesktopMessageNotice): void;
  sinks?: Partial<Omit<UserStreamSinks, "acknowledge" | "showToast">>;
  acknowledge?: AcknowledgeNotice;
  openStream?: typeof openUserEventStream;
}

// Mounted once for the signed-in account; shows nothing but the toast.
export function UserStreamRouter(props: UserStreamRouterProps) {
  const [toast, setToast] = useState<DesktopMessageNotice | null>(null);
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const serverUrl = props.cfg?.serverUrl;
  const token = props.cfg?.token;
  const networkId = props.cfg?.networkId;

  const acknowledge = useCallback((notice: DesktopMessageNotice, action: "shown" | "opened") => {
    const { cfg, acknowledge: ack = acknowledgeNotice } = latest.current;
    if (cfg) ack(cfg, notice, action);
  }, []);

  useEffect(() => {
    const cfg = latest.current.cfg;
    if (!cfg || !canOpenUserEventStream(cfg)) return;
    const seen = new SeenNoticeIds();
    const decisions = { onEvent: (event: StreamEvent) => decisionEvent(cfg, event), onDisconnected: () => disconnectDecisions(cfg) };
    const sinks = (): UserStreamSinks => ({
      ...noUserStreamSinks,
      ...channelSinks,
      decisions,
      ...latest.current.sinks,
      acknowledge,
      showToast: setToast,
    });
    const open = latest.current.openStream ?? openUserEventStream;
    const close = open(cfg, {
      onEvent: (event) => routeUserEvent(event, { networkId: cfg.networkId, userId: latest.current.userId }, seen, sinks()),
      onState: (state) => {
        if (state === "disconnected") sinks().decisions.onDisconnected();
      },
    });
    // What the plugin was for this account is not known once its stream is gone.
    return () => {
      close();
      disconnectDecisions(cfg);
    };
    // The stream belongs to one server, credential and network.
  }, [serverUrl, token, networkId, acknowledge]);

  if (!toast) return null;
  const taskId = toast.taskNotice?.requirementId;
  return (
    <MessageToast
      notice={toast}
      onDismiss={() => setToast(null)}
      onOpenTask={
        taskId
          ? () => {
              acknowledge(toast, "opened");
              setToast(null);
              latest.current.onOpenTask(taskId, toast);
            }
          : undefined
      }
    />
  );
}
