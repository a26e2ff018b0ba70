// What a send carries for its uploaded files: one task attachment each, and
// one text hint each appended to the message.
import type { OutboxEntry, UploadedFile } from "../outbox/entry";
import { localTaskAttachment, localUploadHint } from "./localSend";
import { attachmentTextHint } from "./refs";

type Done = { name: string; mime: string; up: UploadedFile } | null | undefined;

export function taskAttachments(entry: OutboxEntry, uploaded: UploadedFile[], done: (index: number) => Done): Record<string, unknown>[] {
  return uploaded.map((up, i) => {
    const name = done(i)?.name || entry.attachments[i]?.fileName || "";
    if (up.local_only) return localTaskAttachment(name, up);
    const out: Record<string, unknown> = { type: "file", file_id: up.file_id, mime: up.mime, size: up.size };
    if (name) out.name = name;
    return out;
  });
}

export function uploadHints(entry: OutboxEntry, done: (index: number) => Done): string {
  return entry.attachments
    .map((a, i) => {
      const d = done(i);
      if (!d) return "";
      return d.up.local_only ? localUploadHint(d.name || a.fileName, d.up) : attachmentTextHint(d.name || a.fileName, d.up);
    })
    .join("");
}
