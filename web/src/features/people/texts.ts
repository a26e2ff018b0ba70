// Texts of the person and group conversations.
import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "dm.subtitle": ["私信 · {username}", "Direct message · {username}"],
  "group.subtitle": ["群聊 · {n} 人", "Group · {n} people"],
  "group.subtitleNoCount": ["群聊", "Group"],
  "dm.empty": ["还没有和 {name} 的私信，发一条开始吧", "No messages with {name} yet. Send one to start."],
  "group.empty": ["群里还没有消息，发一条开始吧", "No messages in this group yet. Send one to start."],
  "dm.placeholder": ["发给 {name}", "Message {name}"],
  "dm.sending": ["发送中…", "Sending…"],
  "dm.failed": ["发送失败", "Failed to send"],
  "dm.retry": ["重新发送", "Resend"],
  "dm.send": ["发送", "Send"],
  "dm.attach": ["文件", "File"],
  "dm.dropHint": ["松开即可添加文件", "Drop files to add them"],
  "group.readOnly": ["你已不在这个群里，只能查看消息", "You're no longer in this group and can only read it"],
  "tasks.noticeOpen": ["打开任务", "Open task"],
  "people.section": ["成员与群聊", "People and groups"],
});
