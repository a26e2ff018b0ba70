import { hubPath } from "#/hub/path";
import type { ChatRow } from "../model/chatRow";
import type { OutboxEntry } from "./entry";

export type ResendPlan =
  | { kind: "none" }
  // Text alone is never sent in place of a message with images.
  | { kind: "imagesLost"; id: string }
  | { kind: "resend"; id: string; images: unknown[] };

// What pressing "not delivered" on a failed row does. Images come from the
// live picks, else stored addresses, else the Hub copies of finished uploads.
export function planResend(row: ChatRow, entry: OutboxEntry | undefined, liveImages: unknown[], serverUrl: string): ResendPlan {
  if (!row._localId || !entry) return { kind: "none" };
  if (row._restoredNoImage || row._imagesLost) return { kind: "imagesLost", id: entry.id };
  const images: unknown[] = [];
  for (let i = 0; i < entry.attachments.length; i++) {
    const a = entry.attachments[i];
    if (liveImages[i] != null) images.push(liveImages[i]);
    else if (a.uri) images.push(a.uri);
    else if (a.uploaded?.up.file_id) images.push(serverUrl + hubPath(["api", "files", a.uploaded.up.file_id]));
    else if (!a.uploaded) return { kind: "imagesLost", id: entry.id };
  }
  return { kind: "resend", id: entry.id, images };
}

// An entry that had images but keeps no way to send them again.
export function entryLostImages(entry: OutboxEntry, liveImages: unknown[]): boolean {
  if (!entry.hadImage) return false;
  return entry.attachments.some((a, i) => liveImages[i] == null && !a.uri && !a.uploaded) || (entry.attachments.length === 0 && liveImages.length === 0);
}
