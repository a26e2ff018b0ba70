// A schedule copied into a new one, the network's schedules narrowed to one
// node, and edits proposed for the schedules an agent's machine runs itself
// (crontab and the like), which the node applies on its own.
import { localeOrder } from "#/hub/localeOrder";
import { formOf } from "./ScheduleEditor";
import type { Schedule, ScheduleForm, Translate } from "./model";

const DAY_MS = 86400000;
const WALL = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}:\d{2})$/;

// The copy keeps everything but the name, which gets the suffix, and a
// once-time already past, which moves forward by whole days (keeping its
// wall clock) to the first one still ahead.
export function copyScheduleForm(s: Schedule, now: number, suffix: string): ScheduleForm {
  const f = formOf(s);
  f.name = `${f.name}${suffix}`;
  const m = WALL.exec(f.runAt);
  if (f.kind === "once" && m) {
    // Whole days in the calendar of the wall time itself, so a clock change
    // between the two days cannot shift the hour.
    let day = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    const runsAt = (d: number) => {
      const at = new Date(d);
      return `${at.getUTCFullYear()}-${String(at.getUTCMonth() + 1).padStart(2, "0")}-${String(at.getUTCDate()).padStart(2, "0")}T${m[4]}`;
    };
    const original = typeof (s.schedule as { run_at?: unknown } | undefined)?.run_at === "string" ? Date.parse((s.schedule as { run_at: string }).run_at) : NaN;
    if (Number.isFinite(original) && original <= now) {
      const days = Math.floor((now - original) / DAY_MS) + 1;
      day += days * DAY_MS;
      f.runAt = runsAt(day);
    }
  }
  return f;
}

export interface NodeChoice {
  nodeId: string;
  alias: string;
  count: number;
}

// The targets of the listed schedules with how many each has, by alias.
export function nodeChoices(list: readonly Schedule[], aliasOf: (s: Schedule) => string): NodeChoice[] {
  const by = new Map<string, NodeChoice>();
  for (const s of list) {
    const nodeId = s.target_node_id || `alias:${aliasOf(s)}`;
    const kept = by.get(nodeId);
    if (kept) kept.count += 1;
    else by.set(nodeId, { nodeId, alias: aliasOf(s) || nodeId, count: 1 });
  }
  return [...by.values()].sort((a, b) => localeOrder.compare(a.alias, b.alias) || (a.nodeId < b.nodeId ? -1 : 1));
}

export const matchesNode = (s: Schedule, nodeId: string | null, aliasOf: (s: Schedule) => string): boolean =>
  nodeId === null || (s.target_node_id || `alias:${aliasOf(s)}`) === nodeId;

// ---- machine schedules -----------------------------------------------------

export interface MachineEntry {
  id: string;
  name: string;
  kind: string;
  frequency: string;
  enabled: boolean;
  revision: number | null;
  cron: string;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function machineEntry(raw: unknown): MachineEntry | null {
  if (!isRecord(raw)) return null;
  const id = typeof raw.id === "string" ? raw.id : typeof raw.id === "number" ? String(raw.id) : "";
  if (!id) return null;
  const kind = typeof raw.kind === "string" ? raw.kind : "custom";
  return {
    id,
    name: typeof raw.name === "string" && raw.name ? raw.name : id,
    kind,
    frequency: typeof raw.frequency === "string" ? raw.frequency : "",
    enabled: raw.enabled !== false,
    // Only an entry the node versions can be edited: the edit names the
    // revision it was made from.
    revision: typeof raw.revision === "number" && Number.isInteger(raw.revision) ? raw.revision : null,
    cron: typeof raw.cron === "string" ? raw.cron : kind === "cron" && typeof raw.frequency === "string" ? raw.frequency : "",
  };
}

// What an edit sends: only the fields that change; none when nothing does.
export function machineEditPatch(entry: MachineEntry, draft: { enabled: boolean; cron: string }): Record<string, unknown> | null {
  const patch: Record<string, unknown> = {};
  if (draft.enabled !== entry.enabled) patch.enabled = draft.enabled;
  const cron = draft.cron.trim().split(/\s+/).join(" ");
  if (entry.kind === "cron" && cron && cron !== entry.cron.trim().split(/\s+/).join(" ")) patch.cron = cron;
  return Object.keys(patch).length ? patch : null;
}

const INTENT_ERRORS: Record<string, string> = {
  revision_conflict: "revisionConflict",
  edit_in_flight: "inFlight",
  schedule_read_only: "readOnly",
  node_owner_required: "ownerOnly",
  node_owner_unclaimed: "ownerOnly",
  watcher_cannot_cancel: "watcherCancel",
  watcher_cannot_manage_watchers: "watcherManage",
  watcher_not_in_network: "watcherNetwork",
  cross_network_node: "crossNetwork",
};

export function editIntentErrorText(code: string | undefined, message: string, t: Translate): string {
  const key = code ? INTENT_ERRORS[code] : undefined;
  return key ? t(`schedules.intentError.${key}`) : message;
}

export const INTENT_STATUSES = ["pending", "delivered", "applied", "rejected", "expired"] as const;
export const intentStatusKey = (status: unknown): string => `schedules.intent.${(INTENT_STATUSES as readonly unknown[]).includes(status) ? status : "pending"}`;

// A proposed change in words: "停用 · cron 30 4 * * 1-5".
export function describePatch(patch: unknown, t: Translate): string {
  if (!isRecord(patch)) return "";
  const parts: string[] = [];
  if (patch.enabled === true || patch.enabled === false) parts.push(t(patch.enabled ? "schedules.machine.enabled" : "schedules.machine.disabled"));
  if (typeof patch.cron === "string") parts.push(t("schedules.intent.cron", { cron: patch.cron }));
  return parts.join(" · ");
}
