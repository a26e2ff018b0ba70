// The window's one badge model, over the real task board client, and the
// hooks through which the root shows its count and the board screens
// report that they are shown.
import { useEffect, useSyncExternalStore } from "react";
import { screenCaches } from "#/hub/caches/screenCaches";
import type { HubConfig } from "#/hub/config";
import { listRequirementChanges, listRequirementsFull } from "#/hub/requirements/client";
import { BadgeModel, type BoardSource } from "./badgeModel";
import { SeenStore } from "./seenStore";

const doc = (): Document | undefined => (globalThis as { document?: Document }).document;

export const taskBadgeModel = new BadgeModel({
  listChanges: listRequirementChanges,
  listFull: listRequirementsFull,
  recallCapabilities: async (profileId, networkId) => (profileId ? ((await screenCaches.recallBoard(profileId, networkId))?.capabilities ?? null) : null),
  seen: new SeenStore(),
  now: () => Date.now(),
  documentVisible: () => doc()?.visibilityState !== "hidden",
  onDocumentVisibility: (listener) => {
    const d = doc();
    if (!d) return () => {};
    d.addEventListener("visibilitychange", listener);
    return () => d.removeEventListener("visibilitychange", listener);
  },
});

// The count for the rail and the phone tab bar.
export function useTaskBadge(cfg: HubConfig, userId: string | undefined): number {
  useEffect(() => {
    taskBadgeModel.start(cfg);
  });
  useEffect(() => {
    taskBadgeModel.setUserId(userId);
  }, [userId]);
  useEffect(() => taskBadgeModel.startPolling(), []);
  return useSyncExternalStore(taskBadgeModel.subscribe, taskBadgeModel.count);
}

// Called by the Tasks screen and the task detail while they are mounted.
export function useTaskBadgeScreen(board: BoardSource): void {
  useEffect(() => taskBadgeModel.showScreen(board), [board]);
}
