// What a send carries for its uploaded files: one task attachment each, and
// one text hint each appended to the message.
import type { OutboxEntry, UploadedFile } from "../outbox/entry";
import { attachmentTextHint } from "./refs";

type Done = { name: string; mime: string; up: UploadedFile } | null | undefined;

export function taskAttachments(entry: OutboxEntry, uploaded: UploadedFile[], done: (index: number) => Done): Record<string, unknown>[] {
  return uploaded.map((up, i) => {
    const name = done(i)?.name || entry.attachments[i]?.fileName || "";
    const out: Record<string, unknown> = { type: "file", file_id: up.file_id, mime: up.mime, size: up.size };
    if (name) out.name = name;
    return out;
  });
}

export function uploadHints(entry: OutboxEntry, done: (index: number) => Done): string {
  return entry.attachments
    .map((a, i) => {
      const d = done(i);
      return d && !d.up.local_only ? attachmentTextHint(d.name || a.fileName, d.up) : "";
    })
    .join("");
}
