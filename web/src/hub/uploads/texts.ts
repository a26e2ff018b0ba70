import { registerTranslations } from "#/i18n/translate";

export const UPLOAD_TEXTS = {
  "uploads.presignBadResponse": ["外部存储未返回有效上传地址", "The external store returned no valid upload address"],
  "uploads.browserCookieForbidden": [
    "浏览器环境无法直传超过 12MB 的 ModelScope 文件，请使用桌面客户端或切换为私有阿里云 OSS / AWS S3",
    "A browser cannot upload ModelScope files above 12MB directly; use the desktop client or switch to a private Alibaba Cloud OSS / AWS S3 bucket",
  ],
  "uploads.putFailed": ["直传存储失败（HTTP {status}）", "Direct upload to the store failed (HTTP {status})"],
  "uploads.putRejected": ["直传存储被拒绝", "The store refused the direct upload"],
  "uploads.putNetwork": ["直传外部存储连接失败", "Could not connect to the external store for the direct upload"],
  "uploads.putTimeout": ["直传外部存储超时或已取消，请检查上行网络后重试", "The direct upload timed out or was cancelled; check your upload connection and try again"],
  "uploads.putLocalIpc": [
    "客户端本地传输异常（内存或 IPC 受限），请重试或升级客户端",
    "The client's local transfer failed (memory or IPC limits); try again or update the client",
  ],
  "uploads.completeNetwork": ["完成直传确认失败", "Could not confirm the finished direct upload"],
  "uploads.storageModelscopeNotPrivate": ["ModelScope 不能做私有存储，请用 S3 或阿里云 OSS 私有桶", "ModelScope cannot be private storage; use a private S3 or Alibaba Cloud OSS bucket"],
  "uploads.storageRepoId": ["请填写 ModelScope 仓库 ID（格式：owner/repo）", "Enter the ModelScope repository ID (format: owner/repo)"],
  "uploads.storageEndpoint": ["自定义地址必须是合法的 https:// URL", "The custom address must be a valid https:// URL"],
  "uploads.storageMaxSize": ["单文件上限需在 1 到 500 MB 之间", "The per-file limit must be between 1 and 500 MB"],
  "uploads.storageBucket": ["请填写有效的 Bucket 名称", "Enter a valid bucket name"],
  "uploads.storageRegion": ["请填写有效的地域 / Region", "Enter a valid region"],
  "uploads.storageKeyPair": ["请同时填写 AccessKey ID 和 AccessKey Secret", "Enter both the AccessKey ID and the AccessKey Secret"],
  "uploads.storageKeyBlank": ["密钥里不能包含空格或换行", "Keys cannot contain spaces or line breaks"],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(UPLOAD_TEXTS);
