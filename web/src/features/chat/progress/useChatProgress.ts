// The stage signals of the network stream for one conversation: laid over
// its rows, recorded as remote steps, and a changed queue reloads the rows.
import { useCallback, useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { subscribeHubTraffic } from "#/hub/streams/fanout";
import { parseTaskStageEvent, taskStageMatchesConversation } from "#/hub/streams/taskStage";
import { isUsableSession, localNodeLogsScope } from "#/local/scope";
import type { ChatRow } from "../model/chatRow";
import { recordRemoteTaskStageStep } from "../process/remote";
import { applyStageOverlaysToMessages, recordStageOverlay, type StageOverlays } from "./overlay";

export function useChatProgress(cfg: HubConfig, alias: string, shownTask: (taskId: string) => boolean, onQueueChanged: () => void) {
  const overlays = useRef<StageOverlays>(new Map());
  const [version, setVersion] = useState(0);
  const reload = useRef(onQueueChanged);
  const shown = useRef(shownTask);
  useEffect(() => {
    reload.current = onQueueChanged;
    shown.current = shownTask;
  });
  const scope = isUsableSession(cfg) ? localNodeLogsScope(cfg) : "";
  useEffect(() => {
    overlays.current = new Map();
    return subscribeHubTraffic(cfg, (event) => {
      const stage = parseTaskStageEvent(event);
      if (!stage || !taskStageMatchesConversation(stage, alias, (id) => shown.current(id))) return;
      if (stage.queueChanged) return reload.current();
      recordStageOverlay(overlays.current, stage);
      if (scope) recordRemoteTaskStageStep(scope, stage.task_id, stage);
      setVersion((v) => v + 1);
    });
    // One subscription per account and agent.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, alias, cfg.networkId]);
  const decorate = useCallback((rows: ChatRow[]) => applyStageOverlaysToMessages(rows, overlays.current), []);
  return { decorate, version, scope };
}
