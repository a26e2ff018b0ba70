// Markdown in and out of the editor's document, without an editor on
// screen: the safety check runs it before deciding which editor opens.
import { resolveExtensions, type JSONContent } from "@tiptap/core";
import { MarkdownManager } from "@tiptap/markdown";
import { richExtensions } from "./extensions";
import { normalizeSavedMarkdown } from "./savedMarkdown";
import { richSafety as checkSafety, type RichSafety } from "./richSafety";

let manager: MarkdownManager | null = null;

// The manager reads the Markdown rules of every extension, the ones the
// starter kit brings included, in the editor's own priority order.
function markdown(): MarkdownManager {
  manager ??= new MarkdownManager({ extensions: resolveExtensions(richExtensions()) });
  return manager;
}

export const richFromMarkdown = (text: string): JSONContent => markdown().parse(text);

export const richToMarkdown = (doc: JSONContent): string => normalizeSavedMarkdown(markdown().serialize(doc));

export const richRoundTrip = (text: string): string => richToMarkdown(richFromMarkdown(text));

export const richSafety = (text: string): RichSafety => checkSafety(text, richRoundTrip);
