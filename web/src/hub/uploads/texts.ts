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
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(UPLOAD_TEXTS);
