// One forward of one text to one target from one conversation. While it is
// uncertain (sent, answer lost) it blocks sending the same text to the same
// target again, so a forward is never doubled behind the user's back.

export type ForwardState = "pending" | "ambiguous";

export interface ForwardOperation {
  key: string;
  conversationKey: string;
  target: string;
  sourceHash: string;
  requestId: string;
  state: ForwardState;
}

// 32-bit FNV-1a of the text, as 8 hex digits.
export function forwardSourceHash(text: string): string {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  return h.toString(16).padStart(8, "0");
}

export const forwardKey = (conversationKey: string, target: string, text: string): string =>
  conversationKey + "::" + encodeURIComponent(target) + "::" + forwardSourceHash(text);

export const forwardLockName = (key: string) => "ravo-forward:" + key;
export const forwardFileLockName = (profileId: string) => "ravo-forward-ops:" + profileId;
export const forwardRevisionKey = (profileId: string) => "ravo_forward_rev_v1:" + profileId;

const str = (v: unknown): string => (typeof v === "string" ? v : "");

export function acceptForwardOperations(raw: unknown): ForwardOperation[] {
  if (!Array.isArray(raw)) return [];
  const out: ForwardOperation[] = [];
  for (const item of raw) {
    if (!item || typeof item !== "object") continue;
    const o = item as Record<string, unknown>;
    if (!str(o.key) || (o.state !== "pending" && o.state !== "ambiguous")) continue;
    out.push({
      key: str(o.key),
      conversationKey: str(o.conversationKey),
      target: str(o.target),
      sourceHash: str(o.sourceHash),
      requestId: str(o.requestId),
      state: o.state,
    });
  }
  return out;
}
