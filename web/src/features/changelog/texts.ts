import { registerTranslations } from "#/i18n/translate";

export const CHANGELOG_TEXTS = {
  "changelog.title": ["更新日志", "Changelog"],
  "changelog.loading": ["正在获取最新的更新日志…", "Fetching the latest changelog…"],
  "changelog.offline": ["连不上更新服务器，显示的是本机保存的更新日志", "Can't reach the update server; showing the changelog saved on this device"],
  "changelog.current": ["当前版本", "Current version"],
  "changelog.search": ["搜版本号 / 日期 / 内容", "Search version / date / content"],
  "changelog.noMatch": ["没有匹配的版本或内容", "No version or content matches"],
  "changelog.copyOne": ["复制 v{v} 的更新日志", "Copy the v{v} changelog"],
  "changelog.selectMode": ["选择多个版本", "Select versions"],
  "changelog.selectDone": ["完成", "Done"],
  "changelog.selected": ["已选 {n} 个版本", "{n} selected"],
  "changelog.selectAll": ["全选", "Select all"],
  "changelog.clear": ["清除", "Clear"],
  "changelog.copySelected": ["复制所选（{n}）", "Copy selected ({n})"],
  "changelog.preview": ["复制预览", "Copy preview"],
  "changelog.previewHint": ["复制的就是下面这段文字，粘贴后可以再改", "This is exactly the text that is copied; you can edit it after pasting"],
  "changelog.format": ["格式", "Format"],
  "changelog.copy": ["复制", "Copy"],
  "changelog.cancel": ["取消", "Cancel"],
  "changelog.copied": ["已复制（{format}）", "Copied ({format})"],
  "changelog.copyFailed": ["复制失败，请选中预览里的文字手动复制", "Copy failed; select the text in the preview and copy it by hand"],
  "changelog.format.xhs": ["小红书", "Xiaohongshu"],
  "changelog.format.wechat": ["公众号", "WeChat article"],
  "changelog.format.plain": ["纯文本", "Plain text"],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(CHANGELOG_TEXTS);
