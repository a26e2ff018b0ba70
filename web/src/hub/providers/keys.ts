// A pasted provider key loses the blanks and invisible marks around it (a
// copied U+200B or U+FEFF is not White_Space but Cf); anything blank or
// control left inside makes it invalid rather than silently changed.
export const HUB_PROVIDER_KEY_MAX = 8192;

export function sanitizeHubProviderKey(key: string): string {
  return key.replace(/^[\p{White_Space}\p{Cf}]+|[\p{White_Space}\p{Cf}]+$/gu, "");
}

export type KeyProblem = "key_too_long" | "key_invalid_whitespace" | null;

export function hubProviderKeyProblem(key: string): KeyProblem {
  const clean = sanitizeHubProviderKey(key);
  if (clean.length > HUB_PROVIDER_KEY_MAX) return "key_too_long";
  if (/[\p{White_Space}\p{Cc}]/u.test(clean)) return "key_invalid_whitespace";
  return null;
}

const MODEL_SEGMENT = /^[A-Za-z0-9][A-Za-z0-9._:-]*$/;

export const isValidHubProviderModelId = (id: string): boolean => id.split("/").every((segment) => MODEL_SEGMENT.test(segment));

// The models text as typed: entries split on ",", "，" or line breaks.
export function parseHubProviderModelsInput(text: string): string[] {
  return text
    .split(/[,，\r\n]+/)
    .map((m) => m.trim())
    .filter((m) => m !== "");
}
