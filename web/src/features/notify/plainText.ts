// A message as the plain text of a desktop notification: each Markdown block
// read as words, at most `limit` code points.
import { readMarkdownBlocks, stripInlineMarks, type MarkdownBlock } from "#/features/markdown/blocks";
import { t } from "#/i18n/translate";
import "./texts";

export const BODY_MAX = 80;

function blockText(b: MarkdownBlock): string {
  switch (b.kind) {
    case "code":
      return b.language ? t("notify.codeLanguage", { language: b.language }) : t("notify.code");
    case "list":
      return b.items.map(stripInlineMarks).join(t("notify.listJoin"));
    case "table": {
      const first = (b.rows[0] ?? []).map(stripInlineMarks).filter((c) => c !== "");
      return first.length > 0 ? t("notify.tableRow", { cells: first.join(" / ") }) : t("notify.table");
    }
    case "image":
      return t("notify.image");
    case "rule":
      return "";
    case "heading":
    case "quote":
    case "paragraph":
      return stripInlineMarks(b.text);
  }
}

export function cutToPoints(text: string, limit: number): string {
  const points = Array.from(text);
  return points.length > limit ? points.slice(0, limit).join("") + "…" : text;
}

export function plainTextForNotification(text: string, limit: number = BODY_MAX): string {
  let collected = "";
  for (const block of readMarkdownBlocks(text, { images: "any" })) {
    const part = blockText(block);
    if (!part) continue;
    collected = collected ? `${collected} ${part}` : part;
    if (collected.length > 2 * limit) break;
  }
  return cutToPoints(collected.replace(/\s+/g, " ").trim(), limit);
}
