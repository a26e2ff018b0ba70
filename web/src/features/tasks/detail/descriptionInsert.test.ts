import { describe, expect, it } from "vitest";
import { imageLink, insertText } from "./descriptionInsert";

describe("inserting into a description", () => {
  const img = imageLink("f 1");
  it.each([
    ["an empty text", "", 0, 0, "![](/api/files/f%201)"],
    ["the end of a sentence", "前文", 2, 2, "前文\n\n![](/api/files/f%201)"],
    ["the middle of a line", "前文后文", 2, 2, "前文\n\n![](/api/files/f%201)\n\n后文"],
    ["a line start after one break", "前文\n后文", 3, 3, "前文\n\n![](/api/files/f%201)\n\n后文"],
    ["a line end before one break", "前文\n后文", 2, 2, "前文\n\n![](/api/files/f%201)\n\n后文"],
    ["a selection it replaces", "前文XX后文", 2, 4, "前文\n\n![](/api/files/f%201)\n\n后文"],
  ])("into %s", (_, value, start, end, want) => {
    const r = insertText(value, start, end, img);
    expect(r.value).toBe(want);
    // The caret ends right after the link.
    expect(r.value.slice(0, r.cursor).endsWith(img)).toBe(true);
  });
});
