import { registerTranslations } from "#/i18n/translate";
import "./stepTexts";

registerTranslations({
  "tour.counter": ["第 {n} / {count} 步", "Step {n} of {count}"],
  "tour.skip": ["跳过引导", "Skip tour"],
  "tour.back": ["上一步", "Back"],
  "tour.next": ["下一步", "Next"],
  "tour.done": ["完成", "Done"],
  "tour.help": ["新手指南", "Quick tour"],
  "tour.jumpTo": ["直接了解", "Jump to"],
  "tour.jump.providers": ["Provider", "Provider"],
  "tour.jump.tokens": ["密钥", "API keys"],
  "tour.location": ["服务器 › Hub › {section}", "Server › Hub › {section}"],
  "tour.section.hubProviders": ["模型服务商", "Model providers"],
  "tour.section.hubTokens": ["密钥库", "Key vault"],
  "tour.section.hubEnv": ["密钥授权", "Grant keys"],
  "tour.checkingRole": ["正在确认当前网络权限…", "Checking your network role…"],
  "tour.openSection": ["打开{section} →", "Open {section} →"],
  "tour.askOwner.providers": ["需要接入新服务时，请联系网络所有者。已有可用节点可以直接聊。", "Ask the network owner to add a provider or grant access to an existing agent."],
  "tour.askOwner.other": ["请把服务名和节点名告诉网络所有者，由对方授权。只发名称即可。", "Tell the network owner which service and agent you need. Share the names only."],
  "tour.hint.open": ["进入对话后，点左下角「?」了解怎么选模型、发消息。", "In a chat, use ? at the bottom left for model and message tips."],
  "tour.hint.replay": ["点左下角的「?」可重新查看当前页面的指南。", "Replay with the ? button at the bottom left."],
  "tour.label": ["新手指南", "Quick tour"],
});
