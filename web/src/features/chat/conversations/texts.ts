import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "chat.list.hiddenSection": ["已隐藏的对话（{n}）", "Hidden conversations ({n})"],
  "chat.list.rowMenu": ["更多操作", "More actions"],
  "chat.list.noActivity": ["还没有消息", "No messages yet"],
});
