import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "app.loading": ["正在加载…", "Loading…"],
  "app.noOtherAccount": ["没有其他可用账号，请重新验证当前账号", "No other account is available. Sign in to this account again."],
  "app.localNoSession": ["本地工作区启动后没有返回会话", "The local workspace started without returning a session"],
  "app.localNoSessionState": [
    "本地工作区启动后没有返回会话(状态:{state})",
    "The local workspace started without returning a session (state: {state})",
  ],
  "app.placeholder.imageViewer": ["图片预览", "Image preview"],
  "app.placeholder.taskWindow": ["任务", "Task"],
  "app.placeholder.taskWaiting": ["正在等待任务…", "Waiting for the task…"],
  "app.placeholder.daemonSettings": ["Daemon 设置", "Daemon settings"],
  "app.placeholder.settings": ["设置", "Settings"],
  "app.placeholder.checking": ["正在读取账号…", "Reading the account…"],
});
