import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "localDaemon.confirmText": ["将在这台电脑上安装 Ravo 后台服务，用于运行 AI", "Ravo's background service will be installed on this computer to run AI"],
  "localDaemon.confirm": ["确认安装并启动", "Install and start"],
  "localDaemon.start": ["启动本机服务", "Start the local service"],
  "localDaemon.cancel": ["取消", "Cancel"],
  "localDaemon.retry": ["重试", "Retry"],
  "localDaemon.starting": ["正在启动本机服务…", "Starting the local service…"],
  "localDaemon.failedDefault": ["本机后台服务未能完成启动", "The local background service did not finish starting"],
  "localDaemon.error.empty": ["本机后台服务暂时没有响应", "The local background service is not answering"],
  "localDaemon.hint.empty": ["请点击「重试」再次拉起；若仍失败可展开详情查看日志。", "Press “Retry” to start it again; if it still fails, open the details for the log."],
  "localDaemon.error.old": ["当前服务器 Hub 版本较旧，暂不支持桌面端一键拉起本机服务", "This server's Hub is too old to start the local service from the desktop"],
  "localDaemon.hint.old": ["请先将服务器 Hub 升级到最新版本，或切换其他可用服务器。", "Upgrade the server's Hub to the latest version first, or switch to another server."],
  "localDaemon.error.network": ["下载组件或连接服务器超时", "Downloading components or reaching the server timed out"],
  "localDaemon.hint.network": ["请检查网络连接或代理设置后点击「重试」。", "Check the network or proxy settings, then press “Retry”."],
  "localDaemon.error.busy": ["本机后台服务正在安装中", "The local background service is being installed"],
  "localDaemon.hint.busy": ["请稍等当前安装完成后再试。", "Wait for the current install to finish, then try again."],
  "localDaemon.error.auth": ["当前账号登录态已过期或无权限注册本机服务", "This account's sign-in expired or it may not register the local service"],
  "localDaemon.hint.auth": ["请重新登录当前账号后点击「重试」。", "Sign in again, then press “Retry”."],
  "localDaemon.error.online": ["本机服务已安装，但 90 秒内尚未成功连上服务器", "The local service is installed but did not reach the server within 90 seconds"],
  "localDaemon.hint.online": ["请检查当前网络是否能访问服务器地址，然后点击「重试」或展开日志排查。", "Check that this network reaches the server's address, then press “Retry” or open the log."],
  "localDaemon.hint.other": ["可以点击「重试」，或展开下方详细日志查看具体报错步骤。", "Press “Retry”, or open the detailed log below to see the failing step."],
});
