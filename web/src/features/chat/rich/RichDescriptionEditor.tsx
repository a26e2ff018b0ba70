// The rich editor for a description: Markdown in, Markdown out. A save
// of an untouched text hands back the text as it was opened, so opening
// and closing the editor never rewrites what another tool wrote.
import { EditorContent, useEditor } from "@tiptap/react";
import { useEffect, useState, type CSSProperties } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { ListenerSet } from "#/platform/listenerSet";
import { richExtensions } from "./extensions";
import { richRoundTrip } from "./richMarkdown";
import { sameAsOpened } from "./richSafety";
import { normalizeSavedMarkdown } from "./savedMarkdown";

export interface RichDescriptionEditorProps {
  // The stored Markdown; read once, when the editor opens.
  value: string;
  onChange: (markdown: string) => void;
  // Pasted and dropped images.
  onFiles?: (files: File[]) => void;
  style?: CSSProperties;
}

export function RichDescriptionEditor({ value, onChange, onFiles, style }: RichDescriptionEditorProps) {
  const { t } = useTranslation();
  const [opened] = useState(() => ({ baseline: richRoundTrip(value), original: value }));
  // The editor keeps the extensions it was made with; files reach whichever
  // handler is current through this set.
  const [fileListeners] = useState(() => new ListenerSet<[File[]]>());
  const [extensions] = useState(() => richExtensions({ onFiles: (files) => fileListeners.notify(files) }));
  const editor = useEditor({
    extensions,
    content: value,
    contentType: "markdown",
    immediatelyRender: true,
    editorProps: { attributes: { "aria-label": t("chat.rich.label"), "data-testid": "rich-description" } },
  });
  useEffect(() => (onFiles ? fileListeners.add(onFiles) : undefined), [fileListeners, onFiles]);
  useEffect(() => {
    const update = () => onChange(sameAsOpened(normalizeSavedMarkdown(editor.getMarkdown()), opened));
    editor.on("update", update);
    return () => {
      editor.off("update", update);
    };
  }, [editor, onChange, opened]);
  const c = theme.colors;
  return (
    <EditorContent
      editor={editor}
      style={{ minHeight: 120, padding: "8px 12px", border: `1px solid ${c.border}`, borderRadius: 8, background: c.card, color: c.text, ...style }}
    />
  );
}
