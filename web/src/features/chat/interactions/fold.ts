// Long messages show their first part until the reader unfolds them.
import { t } from "#/i18n/translate";
import { safeCut } from "./cut";
import "../texts/chatLogic";

export const LONG_MESSAGE_CHARS = 4000;

export interface FoldedMessage {
  text: string;
  // Characters left out while folded (0 when nothing is folded).
  hidden: number;
  total: number;
  foldable: boolean;
}

const FENCE = /^(```|~~~)/;

function closeOpenFence(kept: string): string {
  const counts: Record<string, number> = { "```": 0, "~~~": 0 };
  let open: string | null = null;
  for (const line of kept.split("\n")) {
    const m = FENCE.exec(line);
    if (!m) continue;
    const kind = m[1];
    if (open === null) open = kind;
    else if (open === kind) open = null;
    counts[kind]++;
  }
  return open ? kept + "\n" + open : kept;
}

export function foldLongMessage(text: string, expanded: boolean, limit = LONG_MESSAGE_CHARS): FoldedMessage {
  const total = text.length;
  if (total <= limit) return { text, hidden: 0, total, foldable: false };
  if (expanded) return { text, hidden: 0, total, foldable: true };
  const newline = text.lastIndexOf("\n", limit);
  const cut = newline >= Math.floor(limit * 0.7) ? newline : safeCut(text, limit);
  const kept = text.slice(0, cut).replace(/\s+$/, "");
  return { text: closeOpenFence(kept), hidden: total - cut, total, foldable: true };
}

export function longMessageFoldLabel(fold: FoldedMessage): string | null {
  if (!fold.foldable) return null;
  if (fold.hidden === 0) return t("chat.longMsg.collapse", { total: fold.total });
  const chars =
    fold.hidden >= 2000 ? t("chat.longMsg.approxK", { k: Math.max(1, Math.round(fold.hidden / 1000)) }) : t("chat.longMsg.exactChars", { n: fold.hidden });
  return t("chat.longMsg.expand", { chars });
}
