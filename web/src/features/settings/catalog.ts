// The settings vocabulary: categories in display order, their rows, which
// platform shows a row, and the words the search finds it by. Labels are
// kept in both languages here because the search matches either, whatever
// the interface language.
import type { SettingsCategoryKey } from "#/platform/windows/settingsWindow";

export type SettingsPlatform = "android" | "ios" | "desktop" | "web";

export type CategoryIcon =
  | "person-circle-outline"
  | "people-outline"
  | "server-outline"
  | "color-palette-outline"
  | "notifications-outline"
  | "mic-outline"
  | "keypad-outline"
  | "information-circle-outline";

export interface SettingsRow {
  key: string;
  label: string;
  labelEn: string;
  keywords: readonly string[];
  // Shown only on these platforms; none listed means everywhere.
  platforms?: readonly SettingsPlatform[];
  adminOnly?: boolean;
}

export interface SettingsCategory {
  key: SettingsCategoryKey;
  label: string;
  labelEn: string;
  icon: CategoryIcon;
  // Shown only while its flag is true.
  conditional?: boolean;
  rows: readonly SettingsRow[];
}

const PHONES: readonly SettingsPlatform[] = ["android", "ios"];
const ANDROID: readonly SettingsPlatform[] = ["android"];
const APPS: readonly SettingsPlatform[] = ["android", "ios", "desktop"];
const DESKTOP: readonly SettingsPlatform[] = ["desktop"];

const row = (key: string, label: string, labelEn: string, keywords: readonly string[], extra: Partial<SettingsRow> = {}): SettingsRow => ({
  key,
  label,
  labelEn,
  keywords,
  ...extra,
});

export const SETTINGS_CATEGORIES: readonly SettingsCategory[] = [
  {
    key: "account",
    label: "账号",
    labelEn: "Account",
    icon: "person-circle-outline",
    rows: [
      row("profiles", "账号与 Hub", "Accounts and Hubs", ["账号", "服务器", "地址", "数据目录", "account", "hub", "server", "profile", "data folder"]),
      row("avatar", "我的头像", "My avatar", ["头像", "图片", "照片", "avatar", "picture", "photo"]),
      row("addAccount", "添加 Hub / 账号", "Add a Hub or account", ["添加", "登录", "新账号", "add", "sign in", "new account"]),
      row("devices", "登录设备", "Signed-in devices", ["设备", "会话", "退出其他设备", "登出", "安全", "devices", "sessions", "sign out", "security"]),
      row("changePassword", "修改密码", "Change password", ["密码", "安全", "password", "security"]),
      row("storage", "文件存储中转", "File storage relay", ["存储", "文件", "中转", "storage", "files", "relay"]),
      row("switchAccount", "切换账号", "Switch account", ["切换", "账号", "switch", "account"]),
      row("logout", "移除当前账号", "Remove this account", ["退出", "登出", "移除", "log out", "sign out", "remove"]),
    ],
  },
  {
    key: "users",
    label: "组织与权限",
    labelEn: "Organisation and access",
    icon: "people-outline",
    rows: [
      row("org", "部门与 Agent", "Departments and agents", ["部门", "组织", "department", "organisation", "agent"]),
      row("members", "成员与可访问的 Agent", "Members and their agents", ["成员", "权限", "members", "access", "permissions"], { adminOnly: true }),
      row("newUser", "新建用户", "New user", ["用户", "新建", "邀请", "user", "create", "invite"], { adminOnly: true }),
    ],
  },
  {
    key: "localHub",
    label: "本地 Hub",
    labelEn: "Local Hub",
    icon: "server-outline",
    conditional: true,
    rows: [
      row("status", "状态", "Status", ["状态", "运行", "status", "running"]),
      row("endpoint", "地址", "Address", ["地址", "端口", "address", "port"]),
      row("hubVersion", "Hub 版本", "Hub version", ["版本", "version"]),
      row("restart", "重新启动", "Restart", ["重启", "restart"]),
      row("stop", "停止", "Stop", ["停止", "关闭", "stop"]),
      row("logs", "打开日志", "Open logs", ["日志", "logs"]),
      row("backup", "立即备份", "Back up now", ["备份", "backup"]),
      row("deleteLocal", "删除本地工作区数据", "Delete local workspace data", ["删除", "清除", "delete", "erase"]),
    ],
  },
  {
    key: "appearance",
    label: "外观",
    labelEn: "Appearance",
    icon: "color-palette-outline",
    rows: [
      row("theme", "主题", "Theme", [
        "深色", "浅色", "暗色", "跟随系统", "系统", "自动", "主题风格", "风格", "配色", "极简中性", "暖光", "发光", "冷雾蓝", "松烟绿", "石墨紫",
        "dark", "light", "system", "auto", "theme", "style", "neutral", "warm", "glow", "mist", "sage", "dusk",
      ]),
      row("language", "语言", "Language", ["语言", "中文", "英文", "language", "chinese", "english"]),
      row("fontSize", "字体大小", "Font size", ["字体", "字号", "大小", "font", "text size"]),
      row("density", "界面密度", "Density", ["密度", "紧凑", "宽松", "density", "compact", "comfortable"]),
      row("rail", "左侧栏", "Left rail", ["侧栏", "导航", "rail", "sidebar", "navigation"]),
    ],
  },
  {
    key: "notifications",
    label: "通知",
    labelEn: "Notifications",
    icon: "notifications-outline",
    rows: [
      row("enabled", "新消息通知", "New message notifications", ["通知", "提醒", "notifications", "alerts"]),
      row("mode", "提醒方式", "Alert style", ["提醒", "方式", "alert", "style"], { platforms: PHONES }),
      row("sound", "消息提示音", "Message sound", ["声音", "提示音", "sound", "chime"]),
      row("quiet", "免打扰时段", "Quiet hours", ["免打扰", "勿扰", "时段", "quiet", "do not disturb"]),
      row("muted", "消息免打扰的 agent", "Muted agents", ["静音", "免打扰", "muted", "mute"]),
      row("keepAlive", "后台保持连接", "Stay connected in background", ["后台", "连接", "background", "keep alive"], { platforms: ANDROID }),
      row("dndBypass", "免打扰时仍然提醒", "Alert during do not disturb", ["免打扰", "勿扰", "do not disturb", "bypass"], { platforms: ANDROID }),
      row("xiaomiGuide", "小米/HyperOS 后台设置指引", "Xiaomi/HyperOS background guide", ["小米", "后台", "xiaomi", "hyperos", "background"], { platforms: ANDROID }),
      row("test", "发送测试通知", "Send a test notification", ["测试", "test"], { platforms: PHONES }),
      row("diagnostics", "通知诊断", "Notification diagnostics", ["诊断", "排查", "diagnostics", "troubleshoot"]),
    ],
  },
  {
    key: "voice",
    label: "语音输入",
    labelEn: "Voice input",
    icon: "mic-outline",
    rows: [
      row("hub", "服务器统一语音服务", "Hub voice service", ["语音", "服务器", "voice", "hub"], { platforms: APPS }),
      row("mode", "识别模型", "Recognition model", ["模型", "识别", "model", "recognition"], { platforms: APPS }),
      row("credentials", "豆包语音 API Key", "Speech API key", ["密钥", "api key", "key"], { platforms: APPS }),
      row("mic", "麦克风", "Microphone", ["麦克风", "话筒", "microphone", "mic"], { platforms: DESKTOP }),
      row("speaker", "系统朗读音色", "Reading voice", ["朗读", "音色", "speaker", "voice", "read aloud"], { platforms: APPS }),
      row("test", "测试语音识别", "Test speech recognition", ["测试", "test"], { platforms: APPS }),
    ],
  },
  {
    key: "shortcuts",
    label: "快捷键",
    labelEn: "Shortcuts",
    icon: "keypad-outline",
    rows: [
      row("nav", "导航快捷键", "Navigation shortcuts", ["快捷键", "导航", "按键", "shortcuts", "keys", "navigation"], { platforms: DESKTOP }),
      row("chat", "会话快捷键", "Conversation shortcuts", ["快捷键", "会话", "shortcuts", "conversation"], { platforms: DESKTOP }),
      row("send", "发送键", "Send key", ["发送", "回车", "send", "enter"], { platforms: DESKTOP }),
    ],
  },
  {
    key: "about",
    label: "关于",
    labelEn: "About",
    icon: "information-circle-outline",
    rows: [
      row("version", "版本", "Version", ["版本", "诊断", "隐私", "官网", "version", "diagnostics", "privacy", "website"]),
      row("update", "软件更新", "Software update", ["升级", "检查更新", "update", "upgrade"]),
      row("changelog", "更新日志", "Changelog", ["更新日志", "新功能", "changelog", "release notes", "what's new"]),
      row("lastCrash", "复制上次崩溃信息", "Copy last crash report", ["崩溃", "错误", "crash", "error"]),
    ],
  },
];

// The pages a row opens, each under its category, with its title.
export const SETTINGS_DETAIL_PARENT = {
  voiceHub: { parent: "voice", title: "服务器统一语音", titleEn: "Hub voice" },
  voiceApiKey: { parent: "voice", title: "API Key", titleEn: "API key" },
  voiceAdvanced: { parent: "voice", title: "高级 / 旧版控制台", titleEn: "Advanced / old console" },
  quietHours: { parent: "notifications", title: "免打扰时段", titleEn: "Quiet hours" },
  loginDevices: { parent: "account", title: "登录设备", titleEn: "Signed-in devices" },
  changePassword: { parent: "account", title: "修改密码", titleEn: "Change password" },
  storageHub: { parent: "account", title: "文件存储中转", titleEn: "File storage relay" },
  userMember: { parent: "users", title: "成员", titleEn: "Member" },
  userGroup: { parent: "users", title: "分组", titleEn: "Group" },
  changelog: { parent: "about", title: "更新日志", titleEn: "Changelog" },
  // This share's own pages, reached from a row of the account category.
  avatar: { parent: "account", title: "我的头像", titleEn: "My avatar" },
} as const satisfies Record<string, { parent: SettingsCategoryKey; title: string; titleEn: string }>;

export type SettingsDetail = keyof typeof SETTINGS_DETAIL_PARENT;

export const isSettingsDetail = (value: string | null | undefined): value is SettingsDetail =>
  typeof value === "string" && Object.hasOwn(SETTINGS_DETAIL_PARENT, value);

export const categoryOf = (key: string): SettingsCategory | undefined => SETTINGS_CATEGORIES.find((c) => c.key === key);
