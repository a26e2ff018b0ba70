// Texts of the tool rail and the info panel that the chat table does not hold.
import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "chat.rail.label": ["工具栏", "Tools"],
  "chat.rail.loadingNode": ["正在读取节点…", "Loading the node…"],
  "chat.info.status.online": ["在线", "Online"],
  "chat.info.status.working": ["工作中", "Working"],
  "chat.info.status.offline": ["离线", "Offline"],
  "chat.info.openNode": ["在节点页打开", "Open on the node page"],
});
