import "#/hub/account/texts";
import { registerTranslations } from "#/i18n/translate";

registerTranslations({
  "entry.brandName": ["Ravo", "Ravo"],
  "entry.brandHeadline": ["认识你的第一位数字员工", "Meet your first Agent"],
  "entry.brandBody": [
    "选好电脑和 AI 工具，就能从手机或电脑发出任务，在同一段对话中收到回复。",
    "Choose a computer and an AI tool. Send a task from any device and get the reply in the same chat.",
  ],
  "entry.tagline": ["本地优先，让 Agent 在这里协作", "Local-first collaboration for Agents"],
  "entry.tour": ["新手指南", "Quick tour"],

  "entry.welcomeTitle": ["你想怎么开始？", "Choose a workspace"],
  "entry.localTitle": ["创建本地工作区", "Create a local workspace"],
  "entry.localDetail": ["自己试用，本机自动启动 Hub，无需注册。", "Try Ravo on this computer. No account required."],
  "entry.remoteTitle": ["使用已有 Hub 登录", "Sign in to an existing Hub"],
  "entry.remoteDetail": ["加入团队，需准备 Hub 地址和账号。", "Have a Hub URL and account? Use them here."],
  "entry.stage.migrating": ["正在备份并迁移…", "Backing up and migrating…"],
  "entry.stage.starting": ["正在启动本地服务…", "Starting local services…"],
  "entry.stage.daemon": ["正在准备本机 Agent 环境…", "Preparing this computer for Agents…"],
  "entry.stage.preparing": ["正在准备本地工作区…", "Preparing your workspace…"],
  "entry.daemonNote": [
    "首次会下载专用的 Node 和 Ravo 运行环境，约需 1–3 分钟。准备好后自动进入工作区。",
    "The first setup downloads Node and the Ravo runtime. It usually takes 1–3 minutes. Your workspace opens automatically.",
  ],

  "entry.guideTitle": ["找到你的 Hub 地址", "Find the right address"],
  "setup.teamTitle": ["加入团队", "Join a team"],
  "setup.teamAddress": [
    "向管理员要 Hub 地址，通常是以 https:// 开头的网址。模型 API 的地址不能用来登录。",
    "Ask your admin for the Hub URL. It usually starts with https://. A model API address cannot be used to sign in.",
  ],
  "setup.lanTitle": ["连自己的电脑", "Connect to your computer"],
  "setup.addressGuide": [
    "连上同一个 Wi-Fi，填那台电脑的局域网地址和实际端口，例如 http://192.168.1.20:9200。通过互联网连接时请用 HTTPS。",
    "On the same Wi-Fi, enter that computer’s LAN address and its actual port, for example http://192.168.1.20:9200. Over the internet, use HTTPS.",
  ],
  "setup.noHubTitle": ["还没有 Hub", "No Hub yet"],
  "setup.localBack": [
    "返回上一步，选「创建本地工作区」，不用注册就能在这台电脑上试用。",
    "Go back and choose “Create a local workspace” to try Ravo on this computer without an account.",
  ],
  "setup.noHub": [
    "先在桌面版里创建本地工作区。要从手机连接，那台 Hub 需要允许外部设备接入。",
    "Create a local workspace in the desktop app first. To connect from a phone, that Hub must accept outside devices.",
  ],

  "login.title": ["连接你的工作区", "Connect to your Hub"],
  "login.reauthTitle": ["重新验证账号", "Sign in again"],
  "sessions.expiredTitle": ["登录已过期，请重新登录", "Your sign-in expired. Please sign in again."],
  "login.registerTitle": ["注册新账号", "Create an account"],
  "accounts.addTitle": ["添加账号", "Add an account"],
  "setup.loginIntro": ["请向管理员获取 Hub 地址和账号，或使用自己搭建的 Hub。", "Use your team’s Hub address and account, or your own Hub."],
  "login.reauthCopy": [
    "登录状态已失效。重新验证只会更新这个账号，其他工作区不会受到影响。",
    "Sign in to refresh this account. Other workspaces are unaffected.",
  ],
  "sessions.expiredCopy": [
    "这个账号在本机闲置太久，为了安全已自动退出。重新登录只会更新这个账号，其他账号不受影响。",
    "This account was idle on this device for too long and was signed out for security. Signing in again only updates this account.",
  ],
  "login.registerCopy": [
    "在这个 Hub 上注册。新账号默认看不到任何 Agent，需要管理员分配。",
    "Register on this Hub. New accounts see no agents until an admin assigns them.",
  ],
  "accounts.addCopy": [
    "登录另一个账号或 Hub。当前账号会保持登录，之后可在「设置 → 切换账号」里切回。",
    "Sign in to another account or Hub. Your current account stays signed in; switch back from Settings → Switch account.",
  ],

  "login.address": ["Hub 地址", "Hub URL"],
  "login.addressPlaceholder": ["https://hub.example.com", "https://hub.example.com"],
  "setup.addressHelp": ["地址怎么填？", "Find your Hub URL"],
  "setup.addressHide": ["收起帮助", "Hide help"],
  "login.httpHint": [
    "使用 http:// 时，密码和登录令牌以明文传输，只建议在本机或可信局域网使用。",
    "With http://, your password and sign-in token travel unencrypted. Use it only on this computer or a trusted local network.",
  ],
  "login.username": ["用户名", "Username"],
  "login.usernamePlaceholder": ["输入用户名", "Enter your username"],
  "login.password": ["密码", "Password"],
  "login.passwordPlaceholder": ["输入密码", "Enter your password"],
  "users.passwordHint": ["至少 8 位", "At least 8 characters"],
  "login.showPassword": ["显示密码", "Show password"],
  "login.hidePassword": ["隐藏密码", "Hide password"],
  "login.displayName": ["显示名称（可选）", "Display name (optional)"],
  "login.connecting": ["正在连接…", "Connecting…"],
  "login.submit": ["登录工作区", "Sign in"],
  "login.registerSubmit": ["注册并登录", "Register and sign in"],
  "login.noAccount": ["没有账号？注册", "No account? Register"],
  "login.haveAccount": ["已有账号？登录", "Have an account? Sign in"],
  "login.switchAccount": ["暂不处理，切换其他账号", "Switch to another account"],
  "accounts.cancelAdd": ["取消，返回当前账号", "Cancel and go back"],
  "login.back": ["返回选择", "Back"],
  "login.backLabel": ["返回本机试用", "Back to local setup"],
});
