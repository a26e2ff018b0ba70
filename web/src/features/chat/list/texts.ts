import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "chat.severity.info": ["通知", "Info"],
  "chat.severity.warning": ["警告", "Warning"],
  "chat.severity.error": ["错误", "Error"],
  "chat.severity.success": ["完成", "Done"],
  "chat.list.loadingOlder": ["正在加载更早的消息…", "Loading earlier messages…"],
  "chat.notice.dismiss": ["关闭提示", "Dismiss"],
});
