import { isImageAttachment } from "#/hub/conversationModels";
import { REDACTED_TOKEN_PREFIXES } from "#/platform/tokenPrefixes";

export const DESKTOP_MESSAGE_TYPE = "desktop_message";
export const IMAGE_ONLY_MESSAGE = "[图片]";
export const FILE_MESSAGE = "[文件]";

export type NoticeSeverity = "info" | "success" | "warning" | "error";

export interface TaskNotice {
  requirementId: string;
  seq: number | null;
  networkId: string | null;
}

export interface DesktopMessageNotice {
  messageId: string;
  title: string | null;
  message: string;
  severity: NoticeSeverity;
  from: string | null;
  kind: string;
  createdAt: string | null;
  taskNotice?: TaskNotice;
}

export type DesktopMessageOutcome = { status: "present"; notice: DesktopMessageNotice } | { status: "ignore" } | { status: "unknown" };

const SEVERITIES: ReadonlySet<string> = new Set(["info", "success", "warning", "error"]);
const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
// The Hub's own person, node and agent tokens.
const HUB_TOKEN = new RegExp(`\\b(?:${REDACTED_TOKEN_PREFIXES.slice(0, 3).map(escape).join("|")})[A-Za-z0-9._-]+`, "gi");
// eslint-disable-next-line no-control-regex -- removing control characters is the point
const CONTROL = /[\u0000-\u001f\u007f]/g;

export const isDesktopMessageType = (value: unknown): boolean => value === DESKTOP_MESSAGE_TYPE;

function clean(value: unknown, max: number): string | null {
  if (typeof value !== "string") return null;
  const text = value.replace(CONTROL, "").replace(HUB_TOKEN, "[redacted]").trim();
  if (!text) return null;
  const points = [...text];
  return points.length > max ? points.slice(0, max).join("") : text;
}

const asObject = (value: unknown): Record<string, unknown> | null => {
  if (typeof value === "string") {
    try {
      value = JSON.parse(value);
    } catch {
      return null;
    }
  }
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
};

function attachmentFallback(meta: Record<string, unknown> | null): string | null {
  const list = meta?.attachments;
  if (!Array.isArray(list)) return null;
  const usable = list
    .map(asObject)
    .filter((a): a is Record<string, unknown> => !!a && typeof a.file_id === "string" && a.file_id.trim() !== "");
  if (usable.length === 0) return null;
  return usable.every(isImageAttachment) ? IMAGE_ONLY_MESSAGE : FILE_MESSAGE;
}

function taskNoticeOf(meta: Record<string, unknown> | null): TaskNotice | undefined {
  const notice = asObject(meta?.task_notice);
  const requirementId = typeof notice?.requirement_id === "string" ? notice.requirement_id.trim() : "";
  if (!notice || !requirementId) return undefined;
  const seq = notice.seq;
  return {
    requirementId,
    seq: typeof seq === "number" && Number.isSafeInteger(seq) && seq > 0 ? seq : null,
    networkId: typeof notice.network_id === "string" && notice.network_id ? notice.network_id : null,
  };
}

// A value the event names that differs from the account's own; an account
// that does not know its value (a user id not read yet) cannot see a
// difference, and dropping every notice for that would lose them all.
const differs = (named: unknown, own: string | undefined) => !!own && named !== undefined && named !== null && named !== own;

// Only notices addressed to the signed-in person on the current network are
// taken; anything else on the user stream is not ours to show.
export function consumeDesktopMessageEvent(event: unknown, account: { networkId?: string; userId?: string }): DesktopMessageOutcome {
  if (typeof event !== "object" || event === null || Array.isArray(event)) return { status: "unknown" };
  const e = event as Record<string, unknown>;
  if (e.type !== DESKTOP_MESSAGE_TYPE) return { status: typeof e.type === "string" ? "ignore" : "unknown" };
  if (e.scope !== "user") return { status: "unknown" };
  if (differs(e.network_id, account.networkId) || differs(e.user_id, account.userId)) return { status: "unknown" };
  const meta = asObject(e.meta);
  const messageId = clean(e.message_id, 200);
  const message = clean(e.message, 10000) ?? attachmentFallback(meta);
  if (!messageId || !message) return { status: "unknown" };
  const severity = typeof e.severity === "string" && SEVERITIES.has(e.severity) ? (e.severity as NoticeSeverity) : "info";
  const notice: DesktopMessageNotice = {
    messageId,
    title: clean(e.title, 200),
    message,
    severity,
    from: clean(e.from, 200),
    kind: clean(e.kind, 80) ?? "agent_message",
    createdAt: typeof e.created_at === "string" ? e.created_at : null,
  };
  const taskNotice = taskNoticeOf(meta);
  if (taskNotice) notice.taskNotice = taskNotice;
  return { status: "present", notice };
}
