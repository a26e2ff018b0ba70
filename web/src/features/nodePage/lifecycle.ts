import { tz } from "./zhTexts";

// The danger zone's rules: which lifecycle actions a node allows and why
// not, the typed confirmation of a delete, the start watch and the texts of
// the answers.
export type LifecycleAction = "start" | "restart" | "stop" | "delete";

export interface LifecycleFacts {
  alias: string;
  online: boolean;
  lifecycleState: string;
  // False for a node started by hand on its machine.
  controllable: boolean;
  // Whether the node takes a remote config update (restart); null while unknown.
  configUpdates: boolean | null;
}

export const nodeIsDown = (f: Pick<LifecycleFacts, "online" | "lifecycleState">): boolean =>
  !f.online || f.lifecycleState === "stopped" || f.lifecycleState === "starting";

export interface Availability {
  start: boolean;
  restart: boolean;
  stop: boolean;
  delete: boolean;
  // The reasons shown under the buttons, by action.
  reasons: Partial<Record<LifecycleAction, string>>;
}

export function lifecycleAvailability(f: LifecycleFacts): Availability {
  const down = nodeIsDown(f);
  if (!f.controllable) {
    const byHand = tz("这个节点是手动启动的，只能在它所在的机器上停止 / 删除。");
    const restart = !f.online
      ? tz("节点离线，无法远程重启。")
      : f.configUpdates === null
        ? tz("正在确认这个节点是否支持远程重启…")
        : f.configUpdates
          ? undefined
          : tz("这个节点的版本不支持远程重启。请在它所在的机器上升级或重启。");
    return {
      start: false,
      restart: restart === undefined,
      stop: false,
      delete: false,
      reasons: {
        start: tz("这个节点是手动启动的，只能在它所在的机器上启动（ravo node start {alias}）。", { alias: f.alias }),
        ...(restart ? { restart } : {}),
        stop: byHand,
        delete: byHand,
      },
    };
  }
  if (down) return { start: true, restart: false, stop: false, delete: true, reasons: { restart: tz("节点已停止，请先启动。"), stop: tz("节点已停止。") } };
  return { start: false, restart: true, stop: true, delete: true, reasons: {} };
}

// A delete goes ahead only on the alias typed exactly.
export const deleteConfirmed = (typed: string, alias: string): boolean => alias !== "" && typed === alias;

// ---- start watch ---------------------------------------------------------------

export const START_WAIT_MS = 120000;

export type StartOutcome = "online" | "failed" | "timeout" | "waiting";

export interface StartWatchInput {
  startedAt: number;
  now: number;
  // Lifecycle states seen since the start was accepted, this refresh's included.
  seen: readonly string[];
  online: boolean;
  lifecycleState: string;
}

export function startWatchOutcome(w: StartWatchInput): StartOutcome {
  if (w.online && w.lifecycleState !== "stopped" && w.lifecycleState !== "starting") return "online";
  if (!w.online && w.lifecycleState === "stopped" && w.seen.includes("starting")) return "failed";
  if (w.now - w.startedAt >= START_WAIT_MS) return "timeout";
  return "waiting";
}

export const START_OUTCOME_TEXT: Readonly<Record<Exclude<StartOutcome, "waiting">, string>> = {
  online: "节点已上线。",
  failed: "启动失败：daemon 没能把节点拉起来，请到它所在的机器上看一下。",
  timeout: "2 分钟内节点还没上线。可以稍后再看，或到它所在的机器上检查。",
};

const START_ERRORS: Readonly<Record<string, string>> = {
  node_not_stopped: "这个节点不是「已停止」状态，暂时不能启动。可以先停止，再启动。",
  node_already_starting: "节点正在启动，请稍等一会儿再看。",
  daemon_not_resolvable: "找不到管理这个节点的 daemon，只能在它所在的机器上启动。",
  daemon_not_found: "找不到管理这个节点的 daemon，只能在它所在的机器上启动。",
  daemon_child_mismatch: "找不到管理这个节点的 daemon，只能在它所在的机器上启动。",
  permission_denied: "你没有权限启动这个节点。",
};

export const SUBMITTED_TEXT: Readonly<Record<LifecycleAction, string>> = {
  start: "启动请求已提交，正在等节点上线…",
  restart: "重启请求已提交",
  stop: "停止请求已提交",
  delete: "删除请求已提交",
};

export const ADOPTION_TEXT = "这个节点是接管来的，远程重启要经它的 Daemon；请在节点所在机器上操作。";

// The text of a refused action.
export function lifecycleErrorText(action: LifecycleAction, reply: Record<string, unknown>): string {
  const error = typeof reply.error === "string" ? reply.error : "";
  const worktree = typeof reply.worktree_error_description === "string" ? reply.worktree_error_description.trim() : "";
  if (worktree) return worktree;
  if (error === "node_busy_in_flight") {
    const n = typeof reply.in_flight_count === "number" && reply.in_flight_count > 0 ? reply.in_flight_count : 1;
    return tz("节点仍有 {n} 个处理中任务，未强制操作", { n });
  }
  if (error === "adopted_restart_requires_daemon" || error === "lifecycle_identity_unavailable") return tz(ADOPTION_TEXT);
  if (action === "start" && START_ERRORS[error]) return tz(START_ERRORS[error]);
  return error || "—";
}

export type MessageTone = "success" | "warning" | "error";

export function messageTone(text: string): MessageTone {
  if (text.includes("已提交") || text.includes("已上线")) return "success";
  if (text.includes("还没上线") || text.includes("已安全保留代码目录") || text.includes("safely preserved")) return "warning";
  return "error";
}

// ---- delete watch ----------------------------------------------------------------

export const DELETE_WATCH_STEP_MS = 1500;
export const DELETE_WATCH_MAX_MS = 15000;
