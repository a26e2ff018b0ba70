import { looksLikeToken, PRIVATE_KEY_HEADER } from "#/platform/secretShapes";

const SECRET_ASSIGNMENT =
  /\b(?:api[_-]?key|access[_-]?key|secret(?:[_-]?key)?|token|password|passwd|private[_-]?key|client[_-]?secret|credential)s?[ \t]*[:=][ \t]*["']?[^\s"']{6,}/i;
const ADDRESS = /\b[a-z][a-z0-9+.-]*:\/\/\S+/gi;
const MIXED_RUN = /[A-Za-z0-9]{24,}/g;

// Whether a text a person typed next to a secret (a description, a name)
// seems to hold the secret itself, so the screen can refuse to store it.
export function descriptionLooksLikeSecret(text: string): boolean {
  if (PRIVATE_KEY_HEADER.test(text) || looksLikeToken(text) || SECRET_ASSIGNMENT.test(text)) return true;
  // Addresses are full of long mixed runs that are not secrets.
  const runs = text.replace(ADDRESS, " ").match(MIXED_RUN) ?? [];
  return runs.some((run) => /[a-z]/.test(run) && /[A-Z]/.test(run) && /[0-9]/.test(run));
}

export function normalizeHubTokenDescription(text: string): string | null {
  const out = text
    .replace(/[\r\n\t\u00a0]/g, " ")
    .replace(/[\p{Cc}\p{Cf}]/gu, "")
    .replace(/ {2,}/g, " ")
    .trim();
  return out === "" ? null : out;
}
