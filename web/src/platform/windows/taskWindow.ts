import { t } from "#/i18n/translate";
import type { HubConfig } from "#/platform/hubConfig";
import { NewestPayload, PendingHandOver } from "./handOver";
import { taskWindowLabel } from "./labels";
import { appAddress, openOrFocusWindow } from "./openOrFocus";
import { deferredUnlisten, shellWindowHost, type WindowHost } from "./windowHost";
import "./texts";

export const TASK_WINDOW_SIZE = { width: 880, height: 860 } as const;
export const TASK_WINDOW_MIN = { width: 520, height: 560 } as const;
// Past this the creation is taken as lost and the task stays in the drawer.
export const TASK_WINDOW_CREATE_TIMEOUT_MS = 6000;

export const TASK_READY_EVENT = "task-window:ready";
export const TASK_SHOW_EVENT = "task-window:show";
export const TASK_CHANGED_EVENT = "task-window:changed";

export interface TaskWindowPayload {
  taskId: string;
  serverUrl: string;
  title: string;
  at: number;
  profileId?: string;
  networkId?: string;
}

export interface TaskChangeNotice {
  serverUrl: string;
  from: string;
  profileId?: string;
  networkId?: string;
}

const nonEmpty = (v: unknown): v is string => typeof v === "string" && v !== "";

export function parseTaskWindowPayload(value: unknown): TaskWindowPayload | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if (!nonEmpty(v.taskId) || typeof v.serverUrl !== "string" || !/^https?:\/\//.test(v.serverUrl)) return null;
  const payload: TaskWindowPayload = {
    taskId: v.taskId,
    serverUrl: v.serverUrl,
    title: typeof v.title === "string" ? v.title : "",
    at: typeof v.at === "number" && Number.isFinite(v.at) ? v.at : 0,
  };
  if (nonEmpty(v.profileId)) payload.profileId = v.profileId;
  if (nonEmpty(v.networkId)) payload.networkId = v.networkId;
  return payload;
}

const withoutTrailingSlash = (url: string) => url.replace(/\/+$/, "");

// Whether another window's change is one this window shows: same account
// (absent profile and network count as empty) on the same server, compared
// exactly apart from trailing slashes.
export function changeConcernsMe(
  notice: TaskChangeNotice,
  me: { label: string | null; serverUrl: string; profileId?: string | null; networkId?: string | null },
): boolean {
  return (
    notice.from !== me.label &&
    (notice.profileId ?? "") === (me.profileId ?? "") &&
    withoutTrailingSlash(notice.serverUrl) === withoutTrailingSlash(me.serverUrl) &&
    (notice.networkId ?? "") === (me.networkId ?? "")
  );
}

export const taskWindowTitle = (title: string | null | undefined): string =>
  `${title?.trim() || t("windows.task.untitled")} · Ravo`;

export type TaskWindowAccount = { ok: true; config: HubConfig } | { ok: false; error: string };

// The task window loads its account itself; no token travels with the payload.
export async function loadTaskWindowAccount(
  payload: TaskWindowPayload,
  deps: { loadHubProfile: (id: string) => Promise<HubConfig>; loadConfig: () => Promise<HubConfig | null> },
): Promise<TaskWindowAccount> {
  let config: HubConfig | null;
  try {
    config = payload.profileId ? await deps.loadHubProfile(payload.profileId) : await deps.loadConfig();
  } catch (error) {
    return { ok: false, error: t("windows.task.accountUnreadable", { error: error instanceof Error ? error.message : String(error) }) };
  }
  if (!config || withoutTrailingSlash(config.serverUrl) !== withoutTrailingSlash(payload.serverUrl))
    return { ok: false, error: t("windows.task.accountSwitched") };
  return { ok: true, config: payload.networkId ? { ...config, networkId: payload.networkId } : config };
}

export function createTaskWindows(host: WindowHost, now: () => number = Date.now, warn: (text: string) => void = console.warn) {
  const handOver = new PendingHandOver<TaskWindowPayload>(host, TASK_READY_EVENT, TASK_SHOW_EVENT, false, now);

  async function openTaskWindow(payload: TaskWindowPayload): Promise<boolean> {
    if (!host.inShell()) return false;
    const label = taskWindowLabel(payload.taskId, payload.profileId);
    try {
      handOver.store(label, payload);
      await handOver.ensureListening();
      const result = await openOrFocusWindow(host, {
        label,
        unminimize: true,
        onExisting: () => host.emitTo(label, TASK_SHOW_EVENT, payload),
        createTimeoutMs: TASK_WINDOW_CREATE_TIMEOUT_MS,
        options: {
          url: appAddress({ taskWindow: "1" }),
          title: taskWindowTitle(payload.title),
          ...TASK_WINDOW_SIZE,
          minWidth: TASK_WINDOW_MIN.width,
          minHeight: TASK_WINDOW_MIN.height,
          resizable: true,
          decorations: true,
          center: true,
          focus: true,
        },
      });
      if (result.kind === "focused" || result.kind === "created") return true;
      handOver.drop(label);
      warn(
        result.kind === "timed-out"
          ? "[task-window] no created/error event, staying in the drawer"
          : "[task-window] create failed, staying in the drawer",
      );
      return false;
    } catch {
      handOver.drop(label);
      warn("[task-window] unavailable, staying in the drawer");
      return false;
    }
  }

  // In a task window: payloads from openers, newest only, then the ready
  // announcement that makes an opener send the one it holds.
  function subscribeTaskWindow(handler: (payload: TaskWindowPayload) => void): () => void {
    if (!host.inShell()) return () => {};
    const label = host.ownLabel();
    const newest = new NewestPayload();
    return deferredUnlisten(
      host
        .listen<unknown>(TASK_SHOW_EVENT, (value) => {
          const payload = parseTaskWindowPayload(value);
          if (payload && newest.accept(payload.at)) handler(payload);
        })
        .then(async (unlisten) => {
          await host.emit(TASK_READY_EVENT, { label }).catch(() => {});
          return unlisten;
        }),
    );
  }

  async function emitTaskChanged(notice: Omit<TaskChangeNotice, "from">): Promise<void> {
    if (!host.inShell()) return;
    await host.emit(TASK_CHANGED_EVENT, { ...notice, from: host.ownLabel() ?? "" }).catch(() => {});
  }

  function listenTaskChanged(handler: (notice: TaskChangeNotice) => void): () => void {
    if (!host.inShell()) return () => {};
    return deferredUnlisten(
      host
        .listen<unknown>(TASK_CHANGED_EVENT, (value) => {
          const v = value as Partial<TaskChangeNotice> | null;
          if (v && typeof v.serverUrl === "string" && typeof v.from === "string") handler(v as TaskChangeNotice);
        })
        .catch(() => {}),
    );
  }

  async function closeTaskWindow(): Promise<void> {
    const label = host.ownLabel();
    if (!host.inShell() || !label) return;
    await host.close(label).catch(() => {});
  }

  async function setTaskWindowTitle(title: string): Promise<void> {
    const label = host.ownLabel();
    if (!host.inShell() || !label) return;
    await host.setTitle(label, taskWindowTitle(title)).catch(() => {});
  }

  return { openTaskWindow, subscribeTaskWindow, emitTaskChanged, listenTaskChanged, closeTaskWindow, setTaskWindowTitle };
}

export const { openTaskWindow, subscribeTaskWindow, emitTaskChanged, listenTaskChanged, closeTaskWindow, setTaskWindowTitle } =
  createTaskWindows(shellWindowHost);
