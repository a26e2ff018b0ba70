// The question as the bubble shows it once its files are shown as cards:
// the upload hint blocks and the grid's image lines go, and a bare
// "[图片]" placeholder too.
import type { ChatRow } from "../model/chatRow";
import { hideGridImageLines, stripAttachmentPlaceholder, stripUploadHints } from "./refs";
import { rowAttachmentRefs } from "./rowAttachments";

export function shownQuestionText(row: ChatRow, text: string, serverUrl: string): string {
  if (row._localId) return stripAttachmentPlaceholder(text, Array.isArray(row._imgs) && row._imgs.length > 0);
  const refs = rowAttachmentRefs(row, "sent", serverUrl);
  if (!refs.length) return text;
  const ids = new Set(refs.map((r) => r.fileId));
  const out = hideGridImageLines(stripUploadHints(text, ids), ids).replace(/\s+$/, "");
  return stripAttachmentPlaceholder(out, true);
}
