import { registerTranslations } from "#/i18n/translate";

// The node page's secrets section ("环境密钥"). The texts of the store's
// outcomes and the restart offer are the secret stores' own.
registerTranslations({
  "nodeSecretsPanel.title": ["环境密钥", "Environment secrets"],
  "nodeSecretsPanel.link.loopback": ["Hub 链路：本机（不出这台机器）", "Hub link: this machine (never leaves it)"],
  "nodeSecretsPanel.link.https": ["Hub 链路：TLS", "Hub link: TLS"],
  "nodeSecretsPanel.link.plain": [
    "Hub 链路：明文。密钥经这条链路传输时没有任何加密保护 —— 建议改成 https 或把 Hub 放到本机。",
    "Hub link: plain text. Secrets sent over this link have no encryption at all — switch to https or run the Hub on this machine.",
  ],
  "nodeSecretsPanel.link.unknown": ["Hub 链路：未知取值「{value}」（节点/Hub 版本不一致？）", "Hub link: unknown value “{value}” (node and Hub versions differ?)"],
  "nodeSecretsPanel.unsupportedIndependent": [
    "独立节点密钥需要 Hub 0.9.0-preview.128 及以上、目标节点 runtime 2.5.0-preview.137 及以上；请升级对应软件。",
    "Secrets of an independent node need Hub 0.9.0-preview.128 or later and node runtime 2.5.0-preview.137 or later; upgrade them.",
  ],
  "nodeSecretsPanel.unsupported": [
    "当前 Hub 或所属机器尚不支持密钥管理。请使用包含此功能的配套版本；此处不会模拟保存成功。",
    "This Hub or the node's machine does not support secret management yet. Use versions that include it; nothing here pretends a save worked.",
  ],
  "nodeSecretsPanel.forbidden": ["密钥管理需要此 Hub 的 owner / admin 账号。", "Managing secrets needs an owner / admin account of this Hub."],
  "nodeSecretsPanel.empty": ["还没有密钥", "No secrets yet"],
  "nodeSecretsPanel.source.node": ["本节点", "This node"],
  "nodeSecretsPanel.source.daemon": ["所属机器", "Machine"],
  "nodeSecretsPanel.source.independent": ["节点自带", "Held by the node"],
  "nodeSecretsPanel.keyLabel": ["名称", "Name"],
  "nodeSecretsPanel.valueLabel": ["密钥值", "Value"],
  "nodeSecretsPanel.keyInvalid": [
    "名称要以大写字母或 _ 开头，后面最多 127 个大写字母、数字或 _。",
    "A name starts with an upper-case letter or _, followed by up to 127 upper-case letters, digits or _.",
  ],
  "nodeSecretsPanel.save": ["保存", "Save"],
  "nodeSecretsPanel.saving": ["保存中…", "Saving…"],
  "nodeSecretsPanel.delete": ["删除", "Delete"],
  "nodeSecretsPanel.deleteConfirm": ["确认删除", "Confirm delete"],
  "nodeSecretsPanel.unconfirmed": ["保存结果待确认，请核对节点状态后再决定是否重试。", "The result is not confirmed; check the node's state before trying again."],
  "nodeSecretsPanel.invalid": ["密钥名称或内容不合规，没有发出。", "The name or value is not valid; nothing was sent."],
  "nodeSecretsPanel.refresh": ["刷新", "Refresh"],
  "nodeSecretsPanel.valueHint": ["密钥值只随这一次请求发给节点，不会显示，也不会存在这里。", "The value goes to the node in this one request only; it is never shown or kept here."],
});

registerTranslations({
  "nodeSecretsPanel.writeForbidden": ["无权修改该节点密钥，请联系管理员。", "You may not change this node's secrets; ask an administrator."],
});
