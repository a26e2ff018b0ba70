import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "tray.productName": ["Ravo", "Ravo"],
  "tray.dismissAll": ["忽略全部", "Dismiss all"],
  "tray.dismissAllLabel": ["忽略全部未读", "Dismiss all unread"],
  "tray.empty": ["没有未读消息", "No unread messages"],
  "tray.openChatLabel": ["打开与 {alias} 的会话，", "Open the conversation with {alias}, "],
});
