import { registerTranslations } from "#/i18n/translate";

// Texts of attachments, file cards and the viewers that the shared chat
// table does not hold.
export const ATTACHMENT_TEXTS = {
  "chat.attach.save": ["保存", "Save"],
  "chat.attach.attach": ["添加附件", "Attach"],
  "chat.attach.remove": ["移除", "Remove"],
  "chat.attach.downloadFailed": ["下载失败：{detail}", "Download failed: {detail}"],
  "chat.attach.progress": ["{p}% · 剩余约 {eta}", "{p}% · about {eta} left"],
  "chat.attach.savedTo": ["✓ 已保存到 {path}", "✓ Saved to {path}"],
  "chat.attach.saveFailed": ["保存失败({error})", "Save failed ({error})"],
  "chat.attach.openImage": ["查看图片 {name}", "View image {name}"],
  "chat.attach.rate": ["{rate}×", "{rate}×"],
  "chat.viewer.notOwnAccount": ["不是本账号的文件地址", "Not a file address of this account"],
  "chat.viewer.accountGone": ["账号已切换或已退出，无法加载图片", "The account was switched or signed out; the image cannot load"],
  "chat.viewer.copied": ["✓ 已复制图片", "✓ Image copied"],
  "chat.viewer.copyFailed": ["复制失败({error})", "Copy failed ({error})"],
  "chat.viewer.loadFailed": ["{name} 加载失败，点击重试", "{name} failed to load; click to retry"],
  "chat.viewer.downloadOriginal": ["↓ 下载原图", "↓ Download original"],
  "chat.viewer.openInBrowser": ["在浏览器中打开", "Open in browser"],
  "chat.viewer.close": ["关闭", "Close"],
  "chat.viewer.fit": ["适应窗口", "Fit"],
  "chat.viewer.actual": ["原始大小", "Actual size"],
  "chat.viewer.zoomIn": ["放大", "Zoom in"],
  "chat.viewer.zoomOut": ["缩小", "Zoom out"],
  "chat.viewer.empty": ["没有可显示的图片", "No image to show"],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(ATTACHMENT_TEXTS);
