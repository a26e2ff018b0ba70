// Long code blocks show their first lines until the reader asks for more.
import { t } from "#/i18n/translate";
import "./texts";

export const FOLD_LINES = 40;

export interface FoldedCode {
  text: string;
  // Lines left out while folded (0: nothing to fold).
  hidden: number;
  total: number;
}

export function foldCode(text: string, expanded: boolean): FoldedCode {
  const lines = text.split("\n");
  const total = lines.length;
  if (total <= FOLD_LINES) return { text, hidden: 0, total };
  if (expanded) return { text, hidden: 0, total };
  return { text: lines.slice(0, FOLD_LINES).join("\n"), hidden: total - FOLD_LINES, total };
}

// The toggle under a foldable block: what is left while folded, the whole
// count once open; none for a block that fits.
export function foldLabel(fold: FoldedCode): string | null {
  if (fold.total <= FOLD_LINES) return null;
  return fold.hidden > 0 ? t("chat.markdown.foldMore", { n: fold.hidden }) : t("chat.markdown.foldLess", { n: fold.total });
}
