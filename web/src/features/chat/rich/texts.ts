import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "chat.rich.taskOpen": ["待办：{text}", "To do: {text}"],
  "chat.rich.taskDone": ["已完成：{text}", "Done: {text}"],
  "chat.rich.label": ["描述", "Description"],
});
