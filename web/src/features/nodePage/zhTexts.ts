// The texts the node page's rules return, keyed by their Chinese wording so
// that the rules stay readable; shown in the window's language.
import { registerTranslations, t } from "#/i18n/translate";

const PAIRS: ReadonlyArray<readonly [string, string]> = [
  ["离线", "Offline"],
  ["工作中", "Working"],
  ["在线", "Online"],
  ["异常", "Error"],
  ["阻塞", "Blocked"],
  ["App Server 断开", "App Server disconnected"],
  ["TUI 会话不在", "TUI session missing"],
  ["TUI 已退出", "TUI exited"],
  ["TUI 被占位(sleep)", "TUI held by a placeholder (sleep)"],
  ["tmux 不可用", "tmux unavailable"],
  ["TUI 不可用", "TUI unavailable"],
  ["需要重新登录", "Needs a new sign-in"],
  ["登录已过期", "Sign-in expired"],
  ["节点的 codex app-server 没有响应,需要在节点所在机器上重启节点", "The node's codex app-server does not answer; restart the node on its machine"],
  ["共存 TUI 不在运行,需要在节点所在机器上重新拉起", "The companion TUI is not running; start it again on the node's machine"],
  ["该节点自己的 CODEX_HOME 需要重新登录", "This node's own CODEX_HOME needs a new sign-in"],
  ["节点仍有心跳，任务通道暂未连上。请先查看任务队列，避免重复派单", "The node still has a heartbeat but its task channel is not connected. Check the task queue first so work is not sent twice"],
  ["Codex 正在提示是否更新版本", "Codex is asking whether to update"],
  ["Codex 正在询问是否信任当前目录", "Codex is asking whether to trust the current folder"],
  ["Claude 正在询问是否信任当前目录", "Claude is asking whether to trust the current folder"],
  ["OpenCode 正在提示是否更新版本", "OpenCode is asking whether to update"],
  ["CLI 需要重新登录鉴权", "The CLI needs a new sign-in"],
  ["CLI 正在等待交互选择", "The CLI is waiting for an interactive choice"],
  ["这个节点是手动启动的，只能在它所在的机器上停止 / 删除。", "This node was started by hand; it can only be stopped or deleted on its machine."],
  ["这个节点是手动启动的，只能在它所在的机器上启动（ravo node start {alias}）。", "This node was started by hand; it can only be started on its machine (ravo node start {alias})."],
  ["正在确认这个节点是否支持远程重启…", "Checking whether this node can be restarted remotely…"],
  ["这个节点的版本不支持远程重启。请在它所在的机器上升级或重启。", "This node's version cannot be restarted remotely. Upgrade or restart it on its machine."],
  ["节点离线，无法远程重启。", "The node is offline and cannot be restarted remotely."],
  ["节点已停止，请先启动。", "The node is stopped; start it first."],
  ["节点已停止。", "The node is stopped."],
  ["节点已上线。", "The node is online."],
  ["启动失败：daemon 没能把节点拉起来，请到它所在的机器上看一下。", "Start failed: the daemon could not bring the node up; have a look on its machine."],
  ["2 分钟内节点还没上线。可以稍后再看，或到它所在的机器上检查。", "The node did not come online within 2 minutes. Look again later, or check on its machine."],
  ["这个节点不是「已停止」状态，暂时不能启动。可以先停止，再启动。", "This node is not stopped, so it cannot be started now. Stop it first, then start it."],
  ["节点正在启动，请稍等一会儿再看。", "The node is starting; look again in a moment."],
  ["找不到管理这个节点的 daemon，只能在它所在的机器上启动。", "No daemon that manages this node was found; it can only be started on its machine."],
  ["你没有权限启动这个节点。", "You have no permission to start this node."],
  ["启动请求已提交，正在等节点上线…", "Start request submitted, waiting for the node to come online…"],
  ["重启请求已提交", "Restart request submitted"],
  ["停止请求已提交", "Stop request submitted"],
  ["删除请求已提交", "Delete request submitted"],
  ["节点仍有 {n} 个处理中任务，未强制操作", "The node still has {n} tasks in progress; nothing was forced"],
  ["这个节点是接管来的，远程重启要经它的 Daemon；请在节点所在机器上操作。", "This node was adopted; a remote restart goes through its Daemon. Act on the node's machine."],
];

registerTranslations(Object.fromEntries(PAIRS.map(([zh, en]) => [`nodePage.zh.${zh}`, [zh, en] as const])));

const known = new Set(PAIRS.map(([zh]) => zh));
// The text in the window's language; a text without a pair (a code) as it is.
export const tz = (zh: string, params?: Record<string, unknown>): string => {
  if (!known.has(zh)) return params ? zh.replace(/\{(\w+)\}/g, (w, k: string) => (k in params ? String(params[k]) : w)) : zh;
  return t(`nodePage.zh.${zh}`, params);
};
