import { registerTranslations, type TranslationTable } from "#/i18n/translate";
import "./register";

// Chat texts beside the shared chat table: relative times, send notices,
// the upload summary pieces and the send-key hints.
export const chatLogicTranslations: TranslationTable = {
  "chat.time.justNow": ["刚刚", "Just now"],
  "chat.time.minutesAgo": ["{n}分钟前", "{n} min ago"],
  "chat.time.yesterday": ["昨天", "Yesterday"],
  "chat.notice.queuedTitle": ["已排队", "Queued"],
  "chat.notice.queuedBody": ["{alias} 当前离线,消息会在它上线后送达", "{alias} is offline. The message will arrive when it is back online"],
  "chat.notice.queuedBodyNoAlias": ["对方当前离线,消息会在其上线后送达", "The recipient is offline. The message will arrive when it is back online"],
  "chat.notice.reroutedTitle": ["已送到其他节点", "Delivered to another node"],
  "chat.notice.reroutedBody": ["你发给 {typed},Hub 实际投递给 {actual}", "You sent it to {typed}; the Hub delivered it to {actual}"],
  "chat.upload.summary": ["{n} 个附件上传失败：{items}", "{n} attachments failed to upload: {items}"],
  "chat.upload.item": ["{name}（{error}）", "{name} ({error})"],
  "chat.upload.nameless": ["第 {i} 个", "No. {i}"],
  "chat.upload.failedDefault": ["上传失败", "Upload failed"],
  "chat.upload.separator": ["、", ", "],
  "chat.upload.notLocal": ["图片已不在本机", "The image is no longer on this computer"],
  "chat.slash.btwDescription": ["旁路提问，不进入主对话", "Ask on the side, outside the main conversation"],
  "chat.btwExample": ["请输入旁路问题，例如：/btw 如何查看当前构建日志？", "Type a side question, for example: /btw how do I see the current build log?"],
  "chat.sendHint.enter": ["Enter 发送 · Shift/Ctrl/⌘+Enter 换行", "Enter to send · Shift/Ctrl/⌘+Enter for a new line"],
  "chat.sendHint.modEnter": ["{mod}+Enter 发送 · Enter 换行", "{mod}+Enter to send · Enter for a new line"],
};

registerTranslations(chatLogicTranslations);
