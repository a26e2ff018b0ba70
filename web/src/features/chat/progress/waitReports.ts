// The runtimes' timeout reports, exactly as the nodes write them (full-width
// punctuation, "——" and "⏳" included): matched literally, never retyped.
export const CODEX_PREFIX = "codex-app-server 错误: ";
export const QUEUE_WAITED = " 在队列中等待 ";
export const QUEUE_NOT_STARTED = "仍未开始";
export const NOT_SUBMITTED = "上个任务超时，尚未确认结束。这条消息未提交给 Codex。请在节点上确认上个任务结束后再发送。";
export const IDLE_SHORT_MID = " 超时（开始处理后连续 ";
export const IDLE_SHORT_END = "s 无活动；turn 可能仍在后台运行，请先检查共享线程，勿盲目重复派发）";
export const IDLE_LONG_MID = "超时（开始处理后连续 ";
export const IDLE_LONG_END = "无活动）。Codex 可能仍在执行，请先在节点上检查进度，避免重复执行。";
export const OPENCODE_EXITED = "opencode 错误: OpenCode v2 serve exited while the network turn was pending";
export const OPENCODE_SUFFIX = "可用 OPENCODE_TIMEOUT_MS 或 config.json flags.timeout / flags.opencodeTimeoutMs 调整（单位 ms，0 = 不设上限）。";
export const OPENCODE_QUEUE_START = "opencode 任务未提交：共享会话忙，";
export const OPENCODE_QUEUE_END = "内未获提交 —— 这段时间共享会话一直被 TUI 里的一轮占着（不是节点卡死），本任务没有发出，可稍后重发。排队上限可用 OPENCODE_ADMISSION_CAP_MS 调整（默认 10 分钟，0 = 不额外限制）。";
export const OPENCODE_REPLY_START = "⏳ opencode 任务仍在节点的 TUI 会话里运行，没有被中止；bridge 等待回复已达 ";
export const OPENCODE_REPLY_END = "上限，停止等待。这一轮的最终结果不会再自动回传到这里，请到节点 TUI 查看进度和结果。";
