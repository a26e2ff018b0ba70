// The account a runtime is signed in with, as far as it may be shown: an
// address keeps its domain and a masked local part; anything that looks
// like a credential is never shown.
import { looksLikeToken } from "#/platform/secretShapes";

export type AccountRuntime = "codex" | "grok" | "agy";
const LIMIT: Record<AccountRuntime, number> = { codex: 120, grok: 120, agy: 128 };
const CREDENTIAL = /\b(?:Bearer|Basic)\s/i;
const MASKED_AGY = /^.{1,3}\*\*\*.{0,2}$/u;

export function maskLocalPart(local: string): string {
  if (local.includes("***")) return local;
  const chars = Array.from(local);
  if (chars.length <= 2) return chars[0] + "***";
  if (chars.length <= 5) return chars.slice(0, 2).join("") + "***";
  return chars.slice(0, 3).join("") + "***" + chars.slice(-2).join("");
}

function maskAddress(text: string): string | null {
  const at = text.lastIndexOf("@");
  if (at <= 0) return null;
  const local = text.slice(0, at);
  const domain = text.slice(at + 1);
  if (!domain.includes(".") || Array.from(domain).length > 80 || /[\s@]/u.test(domain) || /\s/u.test(local)) return null;
  return `${maskLocalPart(local)}@${domain}`;
}

export function maskAccount(raw: unknown, runtime: AccountRuntime): string | null {
  if (typeof raw !== "string") return null;
  const text = raw.trim();
  if (!text || Array.from(text).length > LIMIT[runtime]) return null;
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(text)) return null;
  if (looksLikeToken(text) || CREDENTIAL.test(text)) return null;
  const address = maskAddress(text);
  if (address) return address;
  if (runtime === "agy") return MASKED_AGY.test(text) ? text : null;
  return Array.from(text).length < 24 && text.includes("***") ? text : null;
}
