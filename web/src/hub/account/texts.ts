import { registerTranslations } from "#/i18n/translate";
import { LOGIN_FAILURE_TEXTS } from "./loginFailure";
import { NEW_USER_TEXTS } from "./newUser";

registerTranslations({
  ...LOGIN_FAILURE_TEXTS,
  ...NEW_USER_TEXTS,
  "login.registerFailed": ["注册失败", "Registration failed"],
  "login.saveFailed": ["无法保存登录状态：", "Could not save the sign-in: "],
  "accounts.editRelogin": ["重新登录", "Sign in again"],
  "accounts.editBadUrl": ["地址格式不对，例如 https://hub.example.com", "That address is not valid, e.g. https://hub.example.com"],
  "accounts.editUnreachable": [
    "连不上这个地址（{detail}）。检查地址和网络，没有保存。",
    "Could not reach this address ({detail}). Check the address and your network; nothing was saved.",
  ],
  "accounts.editNotHub": ["这个地址不像是 Hub（{detail}）。没有保存。", "This address does not look like a Hub ({detail}). Nothing was saved."],
  "accounts.editTokenRejected": [
    "新地址上的 Hub 不认这个登录（{detail}）。没有保存；可以在新地址上重新登录。",
    "The Hub at the new address rejected this sign-in ({detail}). Nothing was saved; you can sign in again there.",
  ],
  "accounts.editOtherUser": [
    "新地址上这个登录属于另一个用户（{detail}），不是同一个账号。没有保存。",
    "On the new address this sign-in belongs to another user ({detail}). Nothing was saved.",
  ],
  "accounts.editServerError": ["Hub 返回了错误（{detail}）。没有保存，稍后再试。", "The Hub returned an error ({detail}). Nothing was saved; try again later."],
});
