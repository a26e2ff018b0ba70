// Texts of the server sidebar, part of the first paint.
import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "server.nav.hubGroup": ["Hub 管理", "Hub administration"],
  "server.nav.domainGroup": ["Hub 域集成", "Hub integrations"],
  "server.nav.skills": ["技能", "Skills"],
  "server.nav.tokens": ["密钥库", "Key vault"],
  "server.nav.env": ["密钥授权", "Key grants"],
  "server.nav.providers": ["模型服务商", "Model providers"],
  "server.nav.voice": ["语音模型", "Voice models"],
});
