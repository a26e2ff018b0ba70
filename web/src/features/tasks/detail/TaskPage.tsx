// The detail as the whole page of a task window: this window's own board
// store holds the one task, and writes tell the other windows.
import { useLayoutEffect, useEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { createRequirementOnHub, getRequirementOnHub, listRequirementsFull, moveRequirementOnHub, setRequirementArchivedOnHub, updateRequirementOnHub } from "#/hub/requirements/client";
import { listProjects } from "#/hub/requirements/projects";
import { theme } from "#/platform/appearance/theme";
import { emitTaskChanged } from "#/platform/windows/taskWindow";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { taskBoard, taskScopeKey } from "../store/boardStore";
import { BoardWrites } from "../store/writes";
import { taskText } from "../texts";
import { TaskDetail } from "./TaskDetail";

export function TaskPage({ cfg, taskId }: { cfg: HubConfig; taskId: string }) {
  const c = theme.colors;
  const scope = taskScopeKey(cfg);
  useLayoutEffect(() => taskBoard.enterScope(scope), [scope]);
  const [state, setState] = useState<{ taskId: string; ok: boolean } | null>(null);
  const writes = useMemo(
    () =>
      new BoardWrites(cfg, scope, {
        store: taskBoard,
        client: { moveRequirementOnHub, createRequirementOnHub, updateRequirementOnHub, setRequirementArchivedOnHub },
        changed: () => void emitTaskChanged({ serverUrl: cfg.serverUrl, profileId: cfg.profileId, networkId: cfg.networkId }),
      }),
    // The scope names the account.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [scope],
  );
  useEffect(() => {
    let live = true;
    void Promise.all([getRequirementOnHub(cfg, taskId).catch(() => null), listRequirementsFull(cfg, true).catch(() => null), listProjects(cfg).catch(() => null)]).then(([task, list, projects]) => {
      if (!live) return;
      if (task) {
        const others = (list?.rows ?? []).filter((t) => t.id !== task.id);
        taskBoard.patch(scope, { items: [task, ...others], capabilities: list?.capabilities ?? [], projects, twoRoles: task.owner !== undefined || task.participants !== undefined, status: "ready", loaded: true });
      }
      setState({ taskId, ok: !!task });
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, taskId]);
  if (!state || state.taskId !== taskId)
    return <div style={{ padding: 40, textAlign: "center", color: c.textMuted, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}>{taskText("正在读取任务…")}</div>;
  if (!state.ok)
    return (
      <div role="alert" style={{ padding: 40, textAlign: "center", color: c.failed, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}>
        {taskText("这条需求已不存在")}
      </div>
    );
  return (
    <div data-testid="task-page" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", background: c.card, maxWidth: 880, width: "100%", margin: "0 auto" }}>
      <TaskDetail cfg={cfg} scope={scope} taskId={taskId} writes={writes} twoColumns />
    </div>
  );
}
