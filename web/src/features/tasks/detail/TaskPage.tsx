// The detail as the whole page of a task window: this window's own board
// store holds the board as usual, the page shows only its one task, names
// the window after it, and closing the pane closes the window.
import { useEffect, useLayoutEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { createRequirementOnHub, getRequirementOnHub, listRequirementsFull, moveRequirementOnHub, setRequirementArchivedOnHub, updateRequirementOnHub } from "#/hub/requirements/client";
import { listProjects } from "#/hub/requirements/projects";
import { theme } from "#/platform/appearance/theme";
import { closeTaskWindow, emitTaskChanged, setTaskWindowTitle } from "#/platform/windows/taskWindow";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { taskBoard, taskScopeKey, useTaskBoard } from "../store/boardStore";
import { BoardWrites } from "../store/writes";
import { taskText } from "../texts";
import { singleTaskOutcome } from "./singleTask";
import { TaskDetail } from "./TaskDetail";

export function TaskPage({ cfg, taskId }: { cfg: HubConfig; taskId: string }) {
  const c = theme.colors;
  const scope = taskScopeKey(cfg);
  useLayoutEffect(() => taskBoard.enterScope(scope), [scope]);
  const [state, setState] = useState<{ taskId: string; error: string | null } | null>(null);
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
    const fetched = getRequirementOnHub(cfg, taskId).then(
      (task) => ({ task }),
      (error: unknown) => ({ error }),
    );
    void Promise.all([fetched, listRequirementsFull(cfg, true).catch(() => null), listProjects(cfg).catch(() => null)]).then(([one, list, projects]) => {
      if (!live) return;
      const outcome = singleTaskOutcome(taskId, one, list?.rows ?? null);
      if (outcome.ok) {
        const task = outcome.task;
        const others = (list?.rows ?? []).filter((t) => t.id !== task.id);
        taskBoard.patch(scope, { items: [task, ...others], capabilities: list?.capabilities ?? [], projects, twoRoles: task.owner !== undefined || task.participants !== undefined, status: "ready", loaded: true });
      }
      setState({ taskId, error: outcome.ok ? null : outcome.message });
    });
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, taskId]);
  // The window carries the task's name, also after an edit here.
  const title = useTaskBoard((s) => (s.scope === scope ? s.items.find((x) => x.id === taskId)?.name : undefined));
  useEffect(() => {
    if (title) void setTaskWindowTitle(title);
  }, [title]);
  if (!state || state.taskId !== taskId)
    return <div style={{ padding: 40, textAlign: "center", color: c.textMuted, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}>{taskText("正在读取任务…")}</div>;
  if (state.error !== null)
    return (
      <div role="alert" data-testid="task-page-missing" style={{ padding: 40, textAlign: "center", color: c.failed, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}>
        {taskText(state.error)}
      </div>
    );
  return (
    <div data-testid="task-page" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", background: c.card, maxWidth: 880, width: "100%", margin: "0 auto" }}>
      <TaskDetail cfg={cfg} scope={scope} taskId={taskId} writes={writes} twoColumns archivable={false} onClose={() => void closeTaskWindow()} />
    </div>
  );
}
