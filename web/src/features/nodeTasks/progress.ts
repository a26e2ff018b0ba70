// Where an open dispatched task stands, in one line, and how long ago
// things happened. Texts come through the translator handed in, so the
// rules are tested in the language their wording was written in.
import { hubMs } from "#/hub/hubTime";
import { normalizeRemoteStageDetail } from "#/hub/streams/taskStage";
import { t } from "#/i18n/translate";
import type { NodeTaskEntry } from "./group";
import "./texts";

export type Translate = (key: string, params?: Record<string, unknown>) => string;

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const pad = (n: number) => String(n).padStart(2, "0");

export function clockLabel(ms: number): string {
  const d = new Date(ms);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function elapsedLabel(ms: number, tr: Translate = t): string {
  const minutes = Math.floor(Math.max(0, ms) / MINUTE);
  if (minutes < 60) return tr("nodeTasks.elapsed.minutes", { m: minutes });
  if (minutes < 24 * 60) {
    const m = minutes % 60;
    const h = Math.floor(minutes / 60);
    return m ? tr("nodeTasks.elapsed.hoursMinutes", { h, m }) : tr("nodeTasks.elapsed.hours", { h });
  }
  const d = Math.floor(minutes / (24 * 60));
  const h = Math.floor((minutes % (24 * 60)) / 60);
  return h ? tr("nodeTasks.elapsed.daysHours", { d, h }) : tr("nodeTasks.elapsed.days", { d });
}

// Nothing for a time ahead of now or one that does not read.
export function relativeTime(value: string | null, now: number, tr: Translate = t): string {
  const ms = hubMs(value);
  if (!ms || ms > now) return "";
  const gap = now - ms;
  if (gap < MINUTE) return tr("nodeTasks.ago.now");
  if (gap < HOUR) return tr("nodeTasks.ago.minutes", { n: Math.floor(gap / MINUTE) });
  if (gap < DAY) return tr("nodeTasks.ago.hours", { n: Math.floor(gap / HOUR) });
  return tr("nodeTasks.ago.days", { n: Math.floor(gap / DAY) });
}

const STAGE_WORDS: Readonly<Record<string, string>> = {
  tool: "nodeTasks.stage.tool",
  thinking: "nodeTasks.stage.thinking",
  responding: "nodeTasks.stage.responding",
};

function stepLabel(stage: string, detail: string | null, tr: Translate): string {
  const cleaned = normalizeRemoteStageDetail(detail);
  if (!cleaned) return tr(STAGE_WORDS[stage]);
  return cleaned.startsWith("完成 · ") ? "已" + cleaned.slice("完成 · ".length) : cleaned;
}

export function nodeTaskProgress(entry: NodeTaskEntry, now: number, tr: Translate = t): string {
  const receipt = entry.queue;
  if (receipt) {
    if (receipt.phase === "not_started") {
      return receipt.reason ? tr("nodeTasks.progress.held") : tr("nodeTasks.progress.left");
    }
    if (hubMs(receipt.deadlineAt) <= now) return tr("nodeTasks.progress.verify");
    const waited = now - hubMs(receipt.queuedAt);
    const head = waited < MINUTE ? tr("nodeTasks.progress.justQueued") : tr("nodeTasks.progress.waited", { elapsed: elapsedLabel(waited, tr) });
    const next = hubMs(receipt.nextUpdateAt);
    const tail = next > now ? tr("nodeTasks.progress.nextReport", { time: clockLabel(next) }) : tr("nodeTasks.progress.awaitNode");
    return head + tail;
  }
  if (entry.stage && STAGE_WORDS[entry.stage]) return stepLabel(entry.stage, entry.detail, tr);
  if (entry.consumedAt) return tr("nodeTasks.progress.consumed");
  if (entry.runtimeSubmittedAt) return tr("nodeTasks.progress.submitted");
  if (entry.stage === "starting") return tr("nodeTasks.progress.starting");
  if (entry.deliveredAt) return tr("nodeTasks.progress.delivered");
  return tr("nodeTasks.progress.pending");
}
