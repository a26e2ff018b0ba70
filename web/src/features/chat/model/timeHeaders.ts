import { FILE_MESSAGE, IMAGE_ONLY_MESSAGE } from "#/hub/streams/desktopMessage";
import { t } from "#/i18n/translate";
import "../texts/chatLogic";
import { parseHubTime, type ChatRow } from "./chatRow";

export const CHAT_TIME_GAP_MS = 300_000;

// rows newest first: a row opens a time group when nothing is older or the
// older neighbour is more than the gap away.
export function showsTimeHeader(rows: ChatRow[], index: number): boolean {
  const older = rows[index + 1];
  if (!older) return true;
  const a = parseHubTime(rows[index].created_at);
  const b = parseHubTime(older.created_at);
  if (Number.isNaN(a) || Number.isNaN(b)) return true;
  return a - b > CHAT_TIME_GAP_MS;
}

const pad = (n: number) => String(n).padStart(2, "0");
const hhmm = (d: Date) => pad(d.getHours()) + ":" + pad(d.getMinutes());
const dayStart = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();

type Day = "today" | "yesterday" | "thisYear" | "older";

function dayOf(ms: number, now: number): Day {
  const d = new Date(ms);
  const n = new Date(now);
  const today = dayStart(n);
  const start = dayStart(d);
  if (start === today) return "today";
  // The day before in local time, whatever the length of that day.
  const yesterday = dayStart(new Date(n.getFullYear(), n.getMonth(), n.getDate() - 1));
  if (start === yesterday) return "yesterday";
  return d.getFullYear() === n.getFullYear() ? "thisYear" : "older";
}

export function formatChatHeader(ms: number, now: number): string {
  const d = new Date(ms);
  switch (dayOf(ms, now)) {
    case "today":
      return hhmm(d);
    case "yesterday":
      return t("chat.time.yesterday") + " " + hhmm(d);
    case "thisYear":
      return `${d.getMonth() + 1}月${d.getDate()}日 ${hhmm(d)}`;
    default:
      return `${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日 ${hhmm(d)}`;
  }
}

const EN_DAY = new Intl.DateTimeFormat("en", { month: "short", day: "numeric" });

export function localizedChatHeader(ms: number, now: number, chinese: boolean): string {
  if (chinese) return formatChatHeader(ms, now);
  const d = new Date(ms);
  switch (dayOf(ms, now)) {
    case "today":
      return hhmm(d);
    case "yesterday":
      return "Yesterday " + hhmm(d);
    case "thisYear":
      return `${EN_DAY.format(d)} ${hhmm(d)}`;
    default:
      return `${EN_DAY.format(d)}, ${d.getFullYear()} ${hhmm(d)}`;
  }
}

export function formatTime(ms: number, now: number): string {
  const age = now - ms;
  if (age < 60_000) return t("chat.time.justNow");
  if (age < 3_600_000) return t("chat.time.minutesAgo", { n: Math.floor(age / 60_000) });
  const d = new Date(ms);
  if (dayOf(ms, now) === "today") return hhmm(d);
  return `${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${hhmm(d)}`;
}

interface AttachmentLike {
  mimeType?: string;
  mime?: string;
  type?: string;
}

export function attachmentPreviewText(attachments: AttachmentLike[]): string {
  const image = (a: AttachmentLike) => (a.mimeType ?? a.mime ?? a.type ?? "").startsWith("image/");
  return attachments.length > 0 && attachments.every(image) ? IMAGE_ONLY_MESSAGE : FILE_MESSAGE;
}
