// Text to the clipboard from a click. The framework grants the page no text
// clipboard, so it goes through the page's own: `writeText` is called at
// once, inside the user's gesture, and a selected hidden text area with
// `execCommand("copy")` is the fallback.
export interface CopyScope {
  clipboard?: { writeText(text: string): Promise<void> } | null;
  document: Pick<Document, "createElement" | "body" | "execCommand">;
}

export function copyText(text: string, scope: CopyScope = { clipboard: navigator.clipboard, document }): Promise<boolean> {
  let started: Promise<void>;
  try {
    started = scope.clipboard ? scope.clipboard.writeText(text) : Promise.reject(new Error("no clipboard"));
  } catch (error) {
    started = Promise.reject(error);
  }
  return started.then(
    () => true,
    () => copyBySelection(text, scope.document),
  );
}

function copyBySelection(text: string, doc: CopyScope["document"]): boolean {
  const area = doc.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.cssText = "position: fixed; left: -9999px; top: 0; opacity: 0;";
  doc.body.appendChild(area);
  try {
    area.select();
    return doc.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
  }
}
