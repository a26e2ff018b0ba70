export const DRAFTS_STORAGE_KEY = "composer_drafts_v1";
export const MAX_DRAFT_CHARS = 20_000;
export const MAX_DRAFTS = 500;
export const MAX_TOTAL_CHARS = 1_000_000;
export const DRAFT_SAVE_DEBOUNCE_MS = 300;
export const DRAFT_PREVIEW_CHARS = 40;

export interface Draft {
  t: string;
  at: number;
}

export type Drafts = Record<string, Draft>;

export function parseDrafts(text: string | null): Drafts {
  if (!text) return {};
  try {
    const file = JSON.parse(text) as { v?: unknown; drafts?: unknown };
    if (!file || file.v !== 1 || !file.drafts || typeof file.drafts !== "object" || Array.isArray(file.drafts)) return {};
    const out: Drafts = {};
    for (const [key, d] of Object.entries(file.drafts as Record<string, unknown>)) {
      const draft = d as Partial<Draft> | null;
      if (draft && typeof draft.t === "string" && draft.t && typeof draft.at === "number") out[key] = { t: draft.t, at: draft.at };
    }
    return out;
  } catch {
    return {};
  }
}

export const serializeDrafts = (drafts: Drafts): string => JSON.stringify({ v: 1, drafts });

// The newest drafts first, as many as the count and total size allow.
export function limitDrafts(drafts: Drafts): Drafts {
  const entries = Object.entries(drafts).sort((a, b) => b[1].at - a[1].at);
  const out: Drafts = {};
  let total = 0;
  let count = 0;
  for (const [key, draft] of entries) {
    if (count >= MAX_DRAFTS || total + draft.t.length > MAX_TOTAL_CHARS) break;
    out[key] = draft;
    total += draft.t.length;
    count++;
  }
  return out;
}

// Empty text removes the draft; a long one is cut to the per-draft limit.
export function withDraft(drafts: Drafts, key: string, text: string, now: number): Drafts {
  const next = { ...drafts };
  if (!text) delete next[key];
  else next[key] = { t: text.slice(0, MAX_DRAFT_CHARS), at: now };
  return limitDrafts(next);
}

export function draftPreview(text: string): string {
  const chars = Array.from(text.replace(/\s+/g, " ").trim());
  return chars.length > DRAFT_PREVIEW_CHARS ? chars.slice(0, DRAFT_PREVIEW_CHARS).join("") + "…" : chars.join("");
}
