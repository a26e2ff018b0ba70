// Text to the clipboard from a click. The page clipboard is called at once,
// inside the click (WebKit wants the user gesture, and an await before it
// loses it); when it refuses, a selected hidden text area and the copy
// command. Native text copy is not granted, so there is no third way.
export function copyTextFromClick(text: string, doc: Document = document): Promise<void> {
  const clip = (globalThis.navigator as Navigator | undefined)?.clipboard;
  const direct = clip?.writeText ? clip.writeText(text) : Promise.reject(new Error("clipboard unavailable"));
  return direct.catch((error: unknown) => {
    if (copyBySelection(text, doc)) return;
    throw error instanceof Error ? error : new Error(String(error));
  });
}

function copyBySelection(text: string, doc: Document): boolean {
  const area = doc.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  area.style.left = "-9999px";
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
