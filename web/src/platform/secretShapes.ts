import { REDACTED_TOKEN_PREFIXES } from "./tokenPrefixes";

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const PREFIXES = REDACTED_TOKEN_PREFIXES.map((p) => escape(p.replace(/[_-]$/, ""))).join("|");

// Credentials recognisable by their shape alone, each by its published or
// fixed prefix and a minimum length. Log redaction and the check of texts a
// person types next to a secret (descriptions, names) share this one table,
// so a token one of them recognises the other does too. Global patterns: use
// them with replace, or test through `looksLikeToken`.
export const TOKEN_SHAPES: readonly RegExp[] = [
  // A signed web token: three base64url parts, the first a JSON header.
  /\beyJ[A-Za-z0-9_-]*\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+/g,
  // The Hub's own tokens and the code-hosting and model-service ones it knows.
  new RegExp(`\\b(?:${PREFIXES})[_-]?[A-Za-z0-9._-]{8,}`, "g"),
  // Model-provider keys ("sk-", "sk-ant-", "sk-proj-").
  /\bsk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,}/g,
  // Payment keys.
  /\b(?:sk|rk|pk)_(?:live|test)_[A-Za-z0-9]{16,}/g,
  // Code-hosting and package-registry tokens.
  /\b(?:gh[opsur]_[A-Za-z0-9]{30,}|glpat-[A-Za-z0-9_-]{20,}|npm_[A-Za-z0-9]{36})\b/g,
  // Chat-workspace tokens.
  /\bxox[abposr]-[A-Za-z0-9-]{10,}/g,
  // Cloud access key ids.
  /\b(?:AKIA|ASIA)[0-9A-Z]{16}\b/g,
];

export const PRIVATE_KEY_HEADER = /-----BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY-----/;

export function looksLikeToken(text: string): boolean {
  return TOKEN_SHAPES.some((shape) => new RegExp(shape.source, shape.flags.replace("g", "")).test(text));
}
