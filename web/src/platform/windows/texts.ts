import { registerTranslations } from "#/i18n/translate";

// Window titles and the window starts' account failures. " · Ravo" and the
// daemon suffix are the same in both languages.
registerTranslations({
  "windows.settings.title": ["设置 · Ravo", "Settings · Ravo"],
  "windows.imageViewer.title": ["图片预览", "Image preview"],
  "windows.task.untitled": ["任务", "Task"],
  "windows.workspace.unnamed": ["Hub 账号", "Hub account"],
  "windows.task.accountSwitched": ["账号已切换或已退出,无法打开这个任务", "The account was switched or signed out; cannot open this task"],
  "windows.task.accountUnreadable": ["无法读取账号({error})", "Could not read the account ({error})"],
  "daemon.window.accountMissing": [
    "此窗口的 Hub 账号不可用，请回主窗口重新登录后再打开。",
    "This window’s Hub account is unavailable. Sign in from the main window and reopen it.",
  ],
  "daemon.window.retry": ["重试", "Retry"],
});
