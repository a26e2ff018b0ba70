import { TOKEN_SHAPES } from "./secretShapes";

// Credential rules, applied in this order; line breaks are kept so a stack
// stays readable.
const RULES: Array<[RegExp, string | ((...m: string[]) => string)]> = [
  [/\b([a-z][a-z0-9+.-]*:\/\/)[^\s/@:]+(?::[^\s/@]*)?@/gi, "$1***@"],
  [/([?&](?:token|access_token|api_key|apikey|key|secret|password|passwd|auth|pat|sig|signature)=)[^&#\s]*/gi, "$1***"],
  [/\b(Bearer|Basic)[ \t]+[A-Za-z0-9._~+/=-]{6,}/gi, "$1 ***"],
  [
    /\b((?:api[_-]?key|access[_-]?token|auth[_-]?token|token|secret|password|passwd|pat|credential|private[_-]?key)[ \t]*[:=][ \t]*)("?)[^\s"',;&]+\2/gi,
    "$1***",
  ],
  ...TOKEN_SHAPES.map((shape): [RegExp, string] => [shape, "***"]),
];

export function redactSecrets(text: string): string {
  let out = text;
  for (const [pattern, replacement] of RULES) out = out.replace(pattern, replacement as string);
  return out;
}
