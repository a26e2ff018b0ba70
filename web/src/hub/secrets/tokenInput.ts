// What a person types to add a key to the vault: its name, its value, and
// a pasted list of names. The value is handed back untouched but for the
// blanks and line breaks a paste brings along; it is never echoed in a
// refusal.
export const HUB_TOKEN_KEY = /^[A-Z][A-Z0-9_]{0,63}$/;
export const MAX_HUB_TOKEN_VALUE_LEN = 16384;
export const MAX_HUB_TOKEN_DESCRIPTION_LEN = 200;

export const validHubTokenKey = (key: unknown): key is string => typeof key === "string" && HUB_TOKEN_KEY.test(key);

// The key and value to store, or null when either would be refused.
export function hubTokenInput(key: unknown, value: unknown): { key: string; value: string } | null {
  if (typeof key !== "string" || typeof value !== "string") return null;
  const name = key.trim();
  const secret = value.trim();
  if (!validHubTokenKey(name)) return null;
  if (secret.length < 1 || secret.length > MAX_HUB_TOKEN_VALUE_LEN) return null;
  return { key: name, value: secret };
}

// Names pasted as a list (one a line, or separated by blanks, commas or
// semicolons, also the full-width ones). A "NAME=value" line gives its name
// only: the value is dropped here and never kept. Distinct valid names in
// the order given; the rest are handed back so the screen can name them.
export function parseHubTokenNames(text: string): { names: string[]; invalid: string[] } {
  const names: string[] = [];
  const invalid: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    const assignment = /^\s*(?:export\s+)?([^=\s]+)\s*=/.exec(line);
    const words = assignment ? [assignment[1]] : line.split(/[\s,;，；、]+/);
    for (const word of words) {
      const name = word.trim();
      if (name === "") continue;
      if (!validHubTokenKey(name)) {
        if (!invalid.includes(name)) invalid.push(name);
      } else if (!names.includes(name)) names.push(name);
    }
  }
  return { names, invalid };
}
