// The task board store as the badge model sees it.
import { taskBoard, taskScopeKey } from "#/features/tasks/store/boardStore";
import type { BoardSource } from "./badgeModel";

export const taskBoardSource: BoardSource = {
  get: () => taskBoard.get(),
  subscribe: taskBoard.subscribe,
  scopeOf: taskScopeKey,
};
