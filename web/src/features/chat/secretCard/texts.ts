// Texts of the secret request card inside a conversation.
import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "chat.secret.title": ["{alias} 需要密钥 {key}", "{alias} needs the secret {key}"],
  "chat.secret.paste": ["粘贴新密钥", "Paste a new secret"],
  "chat.secret.placeholder": ["在这里粘贴密钥内容", "Paste the secret here"],
  "chat.secret.alsoVault": ["同时存入 Hub 保险库", "Also store it in the Hub vault"],
  "chat.secret.save": ["保存", "Save"],
  "chat.secret.saving": ["正在保存…", "Saving…"],
  "chat.secret.neverInChat": ["密钥值不会发到聊天里", "The value is never sent into the chat"],
  "chat.secret.onlyNode": ["仅授权给 {alias}，不显示密钥值", "Granted to {alias} only; the value is never shown"],
  "chat.secret.otherNode": ["该密钥请求属于其他节点，当前会话已禁止写入。", "This request belongs to another node; this chat cannot write it."],
  "chat.secret.noRights": ["无权修改该节点密钥，请联系管理员。", "You may not change this node's secrets. Ask an admin."],
  "chat.secret.mismatch": ["该密钥请求与目标节点不一致，已禁止写入。", "The request does not match its node; writing is blocked."],
  "chat.secret.saved": ["{key} 已保存。", "{key} saved."],
  "chat.secret.vaultStored": ["已同时存入 Hub 保险库。", "Also stored in the Hub vault."],
  "chat.secret.vaultFailed": ["已保存到节点，未存入保险库。", "Saved to the node, not to the vault."],
  "chat.secret.unconfirmed": ["保存结果待确认，请核对节点状态后再决定是否重试。", "The save is not confirmed; check the node before trying again."],
  "chat.secret.invalid": ["密钥格式无效，请检查后重试。", "The secret is not valid. Check it and try again."],
  "chat.secret.vaultKeyMissing": ["保险库里没有这个密钥，请重新选择。", "The vault no longer has this key. Pick again."],
  "chat.secret.vaultUnavailable": ["Hub 保险库暂不可用，请稍后再试。", "The Hub vault is unavailable. Try again later."],
  "chat.secret.unsupported": ["当前 Hub 或节点尚不支持保存密钥。", "This Hub or node cannot store secrets yet."],
  "chat.secret.noNetwork": ["没有所属网络，无法保存。", "No network: the secret cannot be saved."],
  "chat.secret.nodeUnreadable": ["读不到节点信息，请稍后再试。", "The node could not be read. Try again later."],
  "chat.secret.cancelled": ["已取消保存。", "Saving was cancelled."],
});
