// The one rule for node names, shared by node creation and cloning: letters of
// any script, digits, "_" and "-", not starting with "-", at most 64 code points.
import { t } from "#/i18n/translate";
import "./nodeNameTexts";

export const NODE_NAME_MAX = 64;
const FIRST = /[\p{L}\p{N}_]/u;
const REST = /[\p{L}\p{M}\p{N}_-]/u;

export const nodeNameLength = (name: string): number => Array.from(name).length;

// How a refused character is named: a control character by its code point,
// any white space (an ideographic space included) as "space".
function shownChar(ch: string): string {
  if (/\s/u.test(ch)) return t("nodeName.space");
  if (/\p{Cc}/u.test(ch)) return "U+" + (ch.codePointAt(0) ?? 0).toString(16).toUpperCase().padStart(4, "0");
  return ch;
}

// The first problem of a typed name, or null. The order matters: a name in
// decomposed form passes the character test and must still be refused.
export function checkNodeName(raw: string): string | null {
  const name = raw.trim();
  if (name === "") return t("nodeName.empty");
  const chars = Array.from(name);
  if (chars.length > NODE_NAME_MAX) return t("nodeName.tooLong", { max: NODE_NAME_MAX });
  if (name.normalize("NFC") !== name) return t("nodeName.notNfc");
  if (name.startsWith("-")) return t("nodeName.leadingDash");
  const bad = chars.find((ch, i) => !(i === 0 ? FIRST : REST).test(ch));
  if (bad !== undefined) return t("nodeName.badChar", { char: shownChar(bad) });
  return null;
}

export const isValidNodeName = (name: string): boolean => name === name.trim() && checkNodeName(name) === null;

// The name as it is sent: trimmed, composed.
export const normalizeNodeName = (name: string): string => name.trim().normalize("NFC");

// Names compared as the Hub compares them: trimmed, case folded, NFKC.
export const nodeNameKey = (name: string): string => name.normalize("NFKC").trim().toLowerCase();
