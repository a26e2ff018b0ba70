// The rich editor's schema: what a description may hold (links, nested task
// lists, images, tables) and the Markdown rules that read and write it.
import type { AnyExtension } from "@tiptap/core";
import { FileHandler } from "@tiptap/extension-file-handler";
import { Image } from "@tiptap/extension-image";
import { TaskItem, TaskList } from "@tiptap/extension-list";
import { TableKit } from "@tiptap/extension-table";
import { Markdown } from "@tiptap/markdown";
import StarterKit from "@tiptap/starter-kit";
import { t } from "#/i18n/translate";
import "./texts";

export const RICH_IMAGE_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp"];

export interface RichExtensionOptions {
  // Pasted or dropped images, handed to whoever uploads them.
  onFiles?: (files: File[]) => void;
}

export function richExtensions(options: RichExtensionOptions = {}): AnyExtension[] {
  const extensions: AnyExtension[] = [
    StarterKit.configure({
      // A click edits the text; links open from the rendered description.
      link: { autolink: true, linkOnPaste: true, openOnClick: false, protocols: ["http", "https", "mailto"] },
    }),
    TaskList,
    TaskItem.configure({
      nested: true,
      a11y: { checkboxLabel: (node, checked) => t(checked ? "chat.rich.taskDone" : "chat.rich.taskOpen", { text: node.textContent }) },
    }),
    TableKit,
    Image,
    Markdown,
  ];
  const onFiles = options.onFiles;
  if (onFiles) {
    extensions.push(
      FileHandler.configure({
        allowedMimeTypes: RICH_IMAGE_TYPES,
        onPaste: (_editor, files) => onFiles(files),
        onDrop: (_editor, files) => onFiles(files),
      }),
    );
  }
  return extensions;
}
