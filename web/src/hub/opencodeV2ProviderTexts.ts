import { registerTranslations } from "#/i18n/translate";

export const OPENCODE_V2_PROVIDER_TEXTS = {
  "opencodeV2Provider.unsupported": [
    "当前 Hub 或节点版本暂不支持 OpenCode V2 Provider 远程配置，请升级 Hub 与 agent-node 后重试。",
    "This Hub or node version does not support configuring OpenCode V2 providers remotely yet; upgrade the Hub and agent-node, then try again.",
  ],
  "opencodeV2Provider.networkFailed": ["网络请求失败", "Network request failed"],
  "opencodeV2Provider.transient": ["服务器暂时不可用（{error}）", "The server is temporarily unavailable ({error})"],
  "opencodeV2Provider.idMismatch": [
    "收到的回执编号与当前请求不匹配，请刷新状态核验。",
    "The receipt number does not match this request; refresh the status to check.",
  ],
  "opencodeV2Provider.timeout": ["等待节点响应超时，请稍后重试。", "Timed out waiting for the node; try again later."],
  "opencodeV2Provider.expired": ["请求已过期，请重试。", "The request expired; try again."],
  "opencodeV2Provider.failed": ["操作失败", "Operation failed"],
  "opencodeV2Provider.unknownStatus": ["收到未知状态：{status}", "Received an unknown status: {status}"],
  "opencodeV2Provider.genericFailure": ["操作失败，请稍后重试。", "Operation failed; try again later."],
  "opencodeV2Provider.vaultNeedsAdmin": [
    "下发引用 Hub 密钥库的 Provider 需要当前网络的管理员/所有者权限。",
    "Applying a provider that references the Hub secret vault needs admin/owner rights in this network.",
  ],
  "opencodeV2Provider.pickProvider": ["请选择 Provider", "Choose a provider"],
  "opencodeV2Provider.pickVaultKey": ["请选择一个 Hub 密钥库密钥", "Choose a Hub secret vault key"],
  "opencodeV2Provider.enterKey": ["请输入 API Key", "Enter the API key"],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(OPENCODE_V2_PROVIDER_TEXTS);
