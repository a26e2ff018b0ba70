import { DUE_REMINDER_KIND, type MessageRow } from "#/hub/messages";
import { FILE_MESSAGE, IMAGE_ONLY_MESSAGE } from "#/hub/streams/desktopMessage";
import type { ChatRow } from "./chatRow";

const text = (v: unknown): string => (typeof v === "string" ? v : "");

function metaOf(m: MessageRow): Record<string, unknown> {
  const raw = (m as Record<string, unknown>).meta_json ?? (m as Record<string, unknown>).meta;
  if (raw && typeof raw === "object") return raw as Record<string, unknown>;
  if (typeof raw !== "string") return {};
  try {
    const parsed: unknown = JSON.parse(raw);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

function attachmentPreview(meta: Record<string, unknown>): string {
  const list = meta.attachments;
  if (!Array.isArray(list) || list.length === 0) return "";
  const images = list.every((a) => a && typeof a === "object" && text((a as Record<string, unknown>).mime ?? (a as Record<string, unknown>).mime_type).startsWith("image/"));
  return images ? IMAGE_ONLY_MESSAGE : FILE_MESSAGE;
}

// Messages the agent started itself (from the user's inbox) join the
// conversation as rows of the agent.
export function proactiveItemsForAgent(messages: MessageRow[], alias: string, userName: string): ChatRow[] {
  const out: ChatRow[] = [];
  for (const m of messages) {
    const r = m as Record<string, unknown>;
    if ((r.from_session ?? r.from) !== alias) continue;
    const id = text(r.message_id);
    if (!id) continue;
    const meta = metaOf(m);
    const title = text(r.title).trim();
    const content = text(r.content ?? r.body);
    const preview = attachmentPreview(meta);
    if (!title && !content && !preview) continue;
    const result = title && content ? `**${title}**\n\n${content}` : title || content || preview;
    const row: ChatRow = {
      task_id: id,
      from_name: alias,
      to_name: userName,
      content: "",
      result,
      created_at: text(r.created_at),
      _proactive: true,
      in_reply_to: text(r.in_reply_to) || text(meta.in_reply_to) || null,
      meta_json: typeof r.meta_json === "string" ? r.meta_json : null,
      // A node's request for a secret is answered on a card under the row.
      ...(meta.secret_request ? { meta: { secret_request: meta.secret_request } } : null),
    };
    if (typeof r.severity === "string" && r.severity) row._severity = r.severity;
    if (r.kind === DUE_REMINDER_KIND) row._taskNotice = meta;
    out.push(row);
  }
  return out;
}
