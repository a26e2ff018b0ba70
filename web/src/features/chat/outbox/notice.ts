import { looksLikeToken } from "#/platform/secretShapes";
import { redactSecrets } from "#/platform/redact";
import { t } from "#/i18n/translate";
import "../texts/chatLogic";
import { NOT_LOCAL_IMAGE, type UploadFailure } from "./pipeline";

export const NOTICE_AUTO_DISMISS_MS = 4000;
const RECIPIENT_MAX = 160;

// A recipient field from the Hub's answer, fit to show: no control
// characters, bounded, and nothing that looks like a credential.
export function cleanRecipientField(value: unknown): string {
  if (typeof value !== "string") return "";
  // eslint-disable-next-line no-control-regex
  const text = value.replace(/[\u0000-\u001f\u007f]/g, "").trim().slice(0, RECIPIENT_MAX);
  if (!text) return "";
  if (looksLikeToken(text) || redactSecrets(text) !== text) return "";
  return text;
}

export interface SendConfirmation {
  queued: boolean;
  actualAlias: string;
  actualNodeId: string;
  actualNetworkId: string;
}

export function sendConfirmationFromResponse(reply: Record<string, unknown> | null | undefined): SendConfirmation {
  const to = reply?.actual_to && typeof reply.actual_to === "object" ? (reply.actual_to as Record<string, unknown>) : {};
  return {
    queued: reply?.queued === true || reply?.session_status === "offline",
    actualAlias: cleanRecipientField(to.alias),
    actualNodeId: cleanRecipientField(to.to_node_id),
    actualNetworkId: cleanRecipientField(to.network_id),
  };
}

export interface SendNotice {
  kind: "queued" | "rerouted";
  title: string;
  body: string;
}

export function sendNoticeFor(typedAlias: string, confirmation: SendConfirmation): SendNotice | null {
  const actual = confirmation.actualAlias;
  if (confirmation.queued) {
    return {
      kind: "queued",
      title: t("chat.notice.queuedTitle"),
      body: actual ? t("chat.notice.queuedBody", { alias: actual }) : t("chat.notice.queuedBodyNoAlias"),
    };
  }
  if (actual && actual !== typedAlias) {
    return { kind: "rerouted", title: t("chat.notice.reroutedTitle"), body: t("chat.notice.reroutedBody", { typed: typedAlias, actual }) };
  }
  return null;
}

export function uploadFailureSummary(failures: UploadFailure[]): string {
  if (!failures.length) return t("chat.attachmentFailed");
  const items = failures.map((f) =>
    t("chat.upload.item", {
      name: f.name || t("chat.upload.nameless", { i: f.index + 1 }),
      error: f.error === NOT_LOCAL_IMAGE ? t("chat.upload.notLocal") : f.error || t("chat.upload.failedDefault"),
    }),
  );
  return t("chat.upload.summary", { n: failures.length, items: items.join(t("chat.upload.separator")) });
}
