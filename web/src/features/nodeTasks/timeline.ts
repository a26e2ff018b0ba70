// The moments an open dispatched task went through, as one line of local
// clock times.
import { hubMs } from "#/hub/hubTime";
import { t } from "#/i18n/translate";
import type { NodeTaskEntry } from "./group";
import { clockLabel, type Translate } from "./progress";
import "./texts";

export function nodeTaskTimeline(entry: NodeTaskEntry, tr: Translate = t): string {
  const receipt = entry.queue;
  const held = receipt?.reason === "queue_full" || receipt?.reason === "sender_limit";
  const steps: Array<[string | null | undefined, string]> = [
    [entry.createdAt, "nodeTasks.timeline.sent"],
    [entry.deliveredAt, "nodeTasks.timeline.delivered"],
    [held ? null : receipt?.queuedAt, "nodeTasks.timeline.queued"],
    [entry.runtimeSubmittedAt, "nodeTasks.timeline.submitted"],
    [entry.consumedAt, "nodeTasks.timeline.started"],
    [entry.stageUpdatedAt ?? receipt?.reportedAt, "nodeTasks.timeline.reported"],
  ];
  return steps
    .map(([time, key]) => [hubMs(time), key] as const)
    .filter(([ms]) => ms !== 0)
    .map(([ms, key]) => `${clockLabel(ms)} ${tr(key)}`)
    .join("  ·  ");
}
