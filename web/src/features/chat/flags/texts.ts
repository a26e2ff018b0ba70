import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "chat.flags.markedUnread": ["标为未读", "Marked unread"],
  "chat.rowMenu.markRead": ["标为已读", "Mark as read"],
  "chat.rowMenu.markUnread": ["标为未读", "Mark as unread"],
  "chat.rowMenu.pin": ["置顶", "Pin"],
  "chat.rowMenu.unpin": ["取消置顶", "Unpin"],
  "chat.rowMenu.mute": ["消息免打扰", "Mute"],
  "chat.rowMenu.unmute": ["开启提醒", "Unmute"],
  "chat.rowMenu.openWindow": ["在新窗口打开", "Open in new window"],
  "chat.rowMenu.copyAlias": ["复制名称", "Copy name"],
  "chat.rowMenu.detail": ["节点详情", "Node details"],
  "chat.rowMenu.hide": ["不显示该对话", "Hide conversation"],
  "chat.rowMenu.restore": ["恢复显示", "Show again"],
  "chat.list.emptyHint": ["长按列表里的 agent 可以置顶、免打扰、查看节点详情", "Press and hold an agent in the list to pin it, mute it or see its node details"],
});
