// Starting this computer's daemon from the creation screen: whether the
// user must confirm first, and what a failed start tells the user.
import { t } from "#/i18n/translate";
import "./localDaemonTexts";

export const LOCAL_DAEMON_CONFIRMED_KEY = "ravo_local_daemon_install_confirmed_v1";

export interface ConfirmStorage {
  getItem(key: string): string | null;
}

// Asked only while no daemon profile exists and the user never confirmed.
export const needsLocalDaemonInstallConfirm = (identity: { profileExists?: boolean } | null, storage: ConfirmStorage | null): boolean =>
  identity?.profileExists !== true && storage?.getItem(LOCAL_DAEMON_CONFIRMED_KEY) !== "1";

const RULES: ReadonlyArray<[readonly string[], string]> = [
  [["incompatible", "hub >="], "old"],
  [["timeout", "超时", "etimedout", "enotfound", "network"], "network"],
  [["正在安装"], "busy"],
  [["401", "403", "unauthorized", "凭据"], "auth"],
  [["90 秒内", "未确认在线"], "online"],
];

// The first rule that matches the lowered text wins; anything else is shown
// itself, cut to 90 characters.
export function friendlyLocalDaemonError(raw: string | null | undefined): { title: string; hint: string } {
  const text = (raw ?? "").trim();
  if (!text) return { title: t("localDaemon.error.empty"), hint: t("localDaemon.hint.empty") };
  const lower = text.toLowerCase();
  const found = RULES.find(([words]) => words.some((w) => lower.includes(w)));
  if (found) return { title: t(`localDaemon.error.${found[1]}`), hint: t(`localDaemon.hint.${found[1]}`) };
  const chars = Array.from(text);
  return { title: chars.length > 90 ? chars.slice(0, 90).join("") + "…" : text, hint: t("localDaemon.hint.other") };
}
