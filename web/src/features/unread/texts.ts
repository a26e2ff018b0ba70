import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "unread.badgeLabel": ["{n} 条未读消息", "{n} unread messages"],
});
