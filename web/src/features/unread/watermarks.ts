// Per-agent reply watermarks: replies at or before an agent's mark are read.
// Marks are Hub time texts ("2025-01-02 03:04:05", UTC), which compare as
// strings.
import { hubTs } from "#/hub/messages";
import { readStoredJson, writeStored, type KeyValueStore } from "#/platform/storage";

export const WATERMARKS_KEY = "chat_reply_unread_watermarks_v1";
const MARK_FORM = /^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$/;

export type Watermarks = Readonly<Record<string, string>>;

export const watermarksKey = (profileId: string | null): string => (profileId ? `${WATERMARKS_KEY}:${profileId}` : WATERMARKS_KEY);

export const watermarkNow = (now: number = Date.now()): string => new Date(now).toISOString().replace("T", " ").slice(0, 19);

function parseWatermarks(value: unknown): Watermarks | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const out: Record<string, string> = {};
  for (const [alias, mark] of Object.entries(value)) if (typeof mark === "string" && MARK_FORM.test(mark)) out[alias] = mark;
  return out;
}

// A profile that never saved marks of its own reads the ones saved before
// profiles existed.
export function loadWatermarks(profileId: string | null, store: KeyValueStore | null): Watermarks {
  if (!store) return {};
  const own = profileId ? readStoredJson(watermarksKey(profileId), store) : null;
  return parseWatermarks(own) ?? parseWatermarks(readStoredJson(WATERMARKS_KEY, store)) ?? {};
}

export function saveWatermarks(profileId: string | null, marks: Watermarks, store: KeyValueStore | null): void {
  if (store) writeStored(watermarksKey(profileId), JSON.stringify(marks), store);
}

// The later of the newest reply seen and now; never earlier than the mark
// already held. Null when the mark does not move.
export function advancedMark(current: string | undefined, newestReply: string | null, now: string): string | null {
  let next = now;
  if (newestReply && newestReply > next) next = newestReply;
  if (current !== undefined && current >= next) return null;
  return next;
}

export const replyMark = (createdAt: unknown): string | null => hubTs(createdAt);
