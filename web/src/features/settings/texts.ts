import { registerSettingsCopy, registerTranslations } from "#/i18n/translate";
import { SETTINGS_CATEGORIES, SETTINGS_DETAIL_PARENT } from "./catalog";

// Every category, row and page title as a [Chinese, English] pair, so that
// settingsText finds them wherever a screen names a setting.
registerSettingsCopy([
  ...SETTINGS_CATEGORIES.flatMap((c) => [[c.label, c.labelEn] as const, ...c.rows.map((r) => [r.label, r.labelEn] as const)]),
  ...Object.values(SETTINGS_DETAIL_PARENT).map((d) => [d.title, d.titleEn] as const),
]);

registerTranslations({
  "settings.title": ["设置", "Settings"],
  "settings.searchPlaceholder": ["搜索设置", "Search settings"],
  "settings.searchResults": ["搜索结果", "Search results"],
  "settings.noMatch": ["没有匹配「{query}」的设置", "No settings match “{query}”"],
  "settings.clearSearch": ["清除搜索", "Clear search"],
  "settings.categories": ["设置分类", "Settings categories"],
  "settings.summaryVersion": ["版本 {version}", "Version {version}"],
  "settings.pending": ["—", "—"],
  "settings.copied": ["已复制", "Copied"],
  "settings.copyFailed": ["复制失败：{msg}", "Copy failed: {msg}"],
  // Account rows.
  "settings.localWorkspace": ["本地工作区", "Local workspace"],
  "settings.current": ["当前", "Current"],
  "settings.needsSignIn": ["需要重新登录", "Sign in again"],
  "settings.accountCopy": ["复制", "Copy"],
  "settings.accountOpenWindow": ["新窗口打开", "Open in new window"],
  "settings.accountRemove": ["移除", "Remove"],
  "settings.removeTitle": ["移除账号？", "Remove this account?"],
  "settings.removeBody": [
    "{host} · {user}\n只删除这个 profile 的系统凭据和本地目录，不影响其他 Hub。",
    "{host} · {user}\nOnly this profile's stored credential and local folder are deleted; other Hubs are not affected.",
  ],
  "settings.removeConfirm": ["移除账号", "Remove account"],
  "settings.logoutTitle": ["退出登录？", "Sign out?"],
  "settings.logoutBody": [
    "{host} · {user}\n只删除这个 profile 的凭据和本地目录，不影响其他 Hub。",
    "{host} · {user}\nOnly this profile's credential and local folder are deleted; other Hubs are not affected.",
  ],
  "settings.logoutConfirm": ["退出登录", "Sign out"],
  "settings.cancel": ["取消", "Cancel"],
  "settings.actionFailed": ["操作失败：{msg}", "That did not work: {msg}"],
  "settings.dataFolder": ["数据目录", "Data folder"],
  "settings.dataFolderBackups": [" · 已保留 {n} 个损坏备份", " · {n} damaged backups kept"],
  "settings.accountCount": ["{n} 个账号", "{n} accounts"],
  "settings.switchHint": ["点上方的账号即可切换", "Choose an account above to switch to it"],
  // Appearance rows.
  "settings.themeLight": ["浅色", "Light"],
  "settings.themeDark": ["深色", "Dark"],
  "settings.themeSystem": ["跟随系统", "Follow system"],
  "settings.styleNeutral": ["极简中性", "Neutral"],
  "settings.styleWarm": ["暖光", "Warm glow"],
  "settings.styleMist": ["冷雾蓝", "Mist"],
  "settings.styleSage": ["松烟绿", "Sage"],
  "settings.styleDusk": ["石墨紫", "Dusk"],
  "settings.languageSystem": ["跟随系统", "Follow system"],
  "settings.languageZh": ["中文", "中文"],
  "settings.languageEn": ["English", "English"],
  "settings.zoom": ["窗口缩放", "Window zoom"],
  "settings.zoomKeys": ["Ctrl + / Ctrl - / Ctrl 0", "Ctrl + / Ctrl - / Ctrl 0"],
  // Notification rows.
  "settings.quietOn": ["{v0} – {v1} 之间不提醒。", "No alerts between {v0} and {v1}."],
  "settings.quietOff": ["关闭时全天提醒。", "When off, alerts come all day."],
  "settings.quietFrom": ["从", "From"],
  "settings.quietTo": ["到", "To"],
  "settings.mutedNone": ["还没有免打扰的 agent。在会话里点 agent 名称旁的菜单即可设为免打扰。", "No muted agents yet. Mute one from the menu beside its name in a conversation."],
  "settings.unmute": ["取消", "Unmute"],
  "settings.notifyDiagnosticsHint": ["通知权限与最近的发送结果", "Notification permission and recent results"],
  // About rows.
  "settings.versionHint": ["点击复制版本信息", "Copy the version"],
  "settings.pooledHttp": ["共享连接池", "Shared connection pool"],
  "settings.pooledHttpHint": ["Hub 请求复用同一组连接；排查网络问题时可关闭", "Hub requests share connections; turn off while tracing network problems"],
  "settings.copyDiagnostics": ["复制诊断信息", "Copy diagnostics"],
  "settings.copyDiagnosticsHint": ["不含 token、账号或完整地址", "Holds no tokens, accounts or full addresses"],
  "settings.changelogHint": ["每个版本更新了什么，可复制去发小红书 / 公众号", "What changed in each version, ready to copy for a post"],
  "settings.olderVersions": ["下载历史版本（回滚用）", "Download an older version (to roll back)"],
  "settings.olderVersionHint": ["建议回滚到 v{version}", "Suggested: v{version}"],
  "settings.lastCrashHint": ["{summary}", "{summary}"],
  "settings.privacy": ["隐私政策", "Privacy policy"],
  "settings.website": ["官网与支持", "Website and support"],
  "settings.otherArea": ["在对应页面中设置", "Set on its own page"],
});
