// Putting text into a description at the caret: uploaded images become
// image links to the Hub's file store.
export const imageLink = (fileId: string): string => `![](/api/files/${encodeURIComponent(fileId)})`;

// The text is set apart from its neighbours by blank lines, so an image
// never runs into a sentence.
export function insertText(value: string, start: number, end: number, text: string): { value: string; cursor: number } {
  const a = Math.max(0, Math.min(start, value.length));
  const b = Math.max(a, Math.min(end, value.length));
  const before = value.slice(0, a);
  const after = value.slice(b);
  const lead = before === "" || before.endsWith("\n\n") ? "" : before.endsWith("\n") ? "\n" : "\n\n";
  const tail = after === "" || after.startsWith("\n\n") ? "" : after.startsWith("\n") ? "\n" : "\n\n";
  const middle = lead + text + tail;
  return { value: before + middle + after, cursor: before.length + lead.length + text.length };
}

// Image files among pasted data, if any.
export function pastedImages(data: Pick<DataTransfer, "files"> | null): File[] {
  if (!data) return [];
  return [...data.files].filter((f) => f.type.startsWith("image/"));
}
