import { registerTranslations, type TranslationTable } from "#/i18n/translate";

// The progress lines of the my-tasks list (the list's own labels are in the
// chat's only-me table).
export const myTaskLineTranslations: TranslationTable = {
  "chat.myTasks.line.failed": ["打开原消息查看原因", "Open the message for details"],
  "chat.myTasks.line.stale": ["超过一天没有进度更新", "No progress update for a day"],
  "chat.myTasks.line.staleNext": ["先核对原消息，避免重复提交", "Check the message before sending again"],
  "chat.myTasks.line.heldFull": ["队列已满，没有开始执行", "Queue full. Work did not start."],
  "chat.myTasks.line.heldLeft": ["已退出排队，没有开始执行", "Left the queue without starting"],
  "chat.myTasks.line.heldRetry": ["到原消息确认是否重发", "Review the original message to retry"],
  "chat.myTasks.line.heldNoRetry": ["不会自动重发", "No automatic retry"],
  "chat.myTasks.line.verify": ["排队已到时，等节点确认是否开工", "Wait expired. Checking whether work started."],
  "chat.myTasks.line.verifyNext": ["先不要重复发送", "Avoid sending a duplicate"],
  "chat.myTasks.line.waited": ["已等 {n} 分钟", "Waiting {n} min"],
  "chat.myTasks.line.waitedAhead": ["已等 {n} 分钟 · 上次更新时前面还有 {ahead} 项", "Waiting {n} min · {ahead} ahead at last update"],
  "chat.myTasks.line.justQueued": ["刚进入队列", "Just queued"],
  "chat.myTasks.line.justQueuedAhead": ["刚进入队列 · 上次更新时前面还有 {ahead} 项", "Just queued · {ahead} ahead at last update"],
  "chat.myTasks.line.transfer": ["可在原消息中选择换节点", "Open the message to change nodes"],
  "chat.myTasks.line.nextAt": ["预计 {time} 更新进度", "Next update expected at {time}"],
  "chat.myTasks.line.awaitUpdate": ["等节点更新排队情况", "Waiting for a queue update"],
  "chat.myTasks.line.submitted": ["已交给模型，等待开工", "Sent to the model. Waiting for it to start."],
  "chat.myTasks.line.received": ["对方已收到，尚未确认开工", "Received by the node. Start unconfirmed."],
  "chat.myTasks.line.notReceived": ["还在等对方接收", "Waiting for the node to receive it"],
  "chat.myTasks.line.thinking": ["正在思考", "Thinking"],
  "chat.myTasks.line.responding": ["正在撰写回复", "Writing a reply"],
  "chat.myTasks.line.tool": ["正在使用工具", "Using a tool"],
  "chat.myTasks.line.starting": ["已开始，等待进展", "Started. Waiting for an update."],
  "chat.myTasks.line.working": ["正在处理", "Working"],
  "chat.myTasks.line.updatedNow": ["刚刚更新", "Updated just now"],
  "chat.myTasks.line.updatedMinutes": ["{n} 分钟前更新", "Updated {n} min ago"],
  "chat.myTasks.line.updatedHours": ["{n} 小时前更新", "Updated {n} h ago"],
  "chat.myTasks.line.done": ["已结束", "Finished"],
};

registerTranslations(myTaskLineTranslations);
