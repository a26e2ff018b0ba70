// Cuts on UTF-16 indices never leave half of a surrogate pair behind: the
// copy and the screen would show (and keep) a broken character.
export function safeCut(text: string, index: number): number {
  const i = Math.max(0, Math.min(text.length, index));
  if (i > 0 && i < text.length) {
    const code = text.charCodeAt(i - 1);
    if (code >= 0xd800 && code <= 0xdbff) return i - 1;
  }
  return i;
}

// A cut at the start side of a snippet: never start on a low surrogate.
export function safeStart(text: string, index: number): number {
  const i = Math.max(0, Math.min(text.length, index));
  if (i > 0 && i < text.length) {
    const code = text.charCodeAt(i);
    if (code >= 0xdc00 && code <= 0xdfff) return i + 1;
  }
  return i;
}
