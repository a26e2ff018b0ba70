// A person or group message's files, uploaded through the chat's uploader
// three at a time. The uploader keeps each file's finished upload for the
// page, so a retry of the same message sends the same file ids again.
import type { OutgoingAttachment } from "#/hub/dm";
import type { OutboxEntry } from "#/features/chat/outbox/entry";
import type { Uploader } from "#/features/chat/outbox/pipeline";

export const PEOPLE_UPLOADS_AT_ONCE = 3;

export async function uploadPeopleFiles(uploader: Uploader, messageId: string, files: readonly File[], atOnce = PEOPLE_UPLOADS_AT_ONCE): Promise<OutgoingAttachment[]> {
  const entry: OutboxEntry = {
    id: messageId,
    alias: "",
    content: "",
    createdAt: 0,
    state: "pending",
    hadImage: files.some((f) => f.type.startsWith("image/")),
    attachments: files.map((f) => ({ fileName: f.name, mimeType: f.type, fileSize: f.size })),
    priority: "normal",
    original: false,
  };
  const out: OutgoingAttachment[] = new Array(files.length);
  let next = 0;
  const worker = async () => {
    while (next < files.length) {
      const i = next++;
      const { name, mime, up } = await uploader.upload(entry, i, files[i]);
      if (!up.file_id) throw new Error("upload without a file id");
      out[i] = { file_id: up.file_id, name, mime, size: up.size };
    }
  };
  await Promise.all(Array.from({ length: Math.min(atOnce, files.length) }, worker));
  return out;
}

// The names of a message's files: its own list while it is being sent, the
// Hub's (in the row's metadata) once stored.
export function attachmentNamesOf(m: { attachments?: unknown; meta_json?: unknown }): string[] {
  let list: unknown = m.attachments;
  if (!Array.isArray(list) && typeof m.meta_json === "string") {
    try {
      list = (JSON.parse(m.meta_json) as { attachments?: unknown })?.attachments;
    } catch {
      list = undefined;
    }
  }
  if (!Array.isArray(list)) return [];
  return list.map((a) => (a && typeof a === "object" && typeof (a as { name?: unknown }).name === "string" ? ((a as { name: string }).name || "").trim() : "")).filter(Boolean);
}
