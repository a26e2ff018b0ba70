// The reason shown when the organisation could not be read.
import { friendlyNetworkErrorText, isAbortOrCancelError, messageOf } from "#/hub/errors";
import { t } from "#/i18n/translate";
import "#/i18n/tables/agentOrg";

export function orgLoadReason(error: unknown): string {
  if (isAbortOrCancelError(error)) return t("agentOrg.reason.timeout");
  const message = messageOf(error) || String(error ?? "");
  const status = /\b[1-5]\d\d\b/.exec(message);
  if (status) return `HTTP ${status[0]}`;
  // The network words of the shared error texts decide what is a lost connection.
  if (friendlyNetworkErrorText(error, "") !== "") return t("agentOrg.reason.network");
  return Array.from(message).slice(0, 80).join("");
}
