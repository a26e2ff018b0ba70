import { describe, expect, it } from "vitest";
import { dragCarriesFiles, filesFromTransfer } from "./transfer";

const file = (name: string, type: string) => new File(["x"], name, { type });
const item = (f: File | null, kind = "file") => ({ kind, getAsFile: () => f });

describe("files from a paste or a drop", () => {
  it.each([
    ["a named file keeps its name and type", { files: [file("a.pdf", "application/pdf")] }, [["a.pdf", "application/pdf"]]],
    ["a nameless image", { files: [file("", "image/png")] }, [["pasted-image.png", "image/png"]]],
    ["a nameless file of unknown type", { files: [file("", "")] }, [["pasted-file", "application/octet-stream"]]],
    ["a named file of unknown type gets the generic type", { files: [file("notes", "")] }, [["notes", "application/octet-stream"]]],
    ["items of kind file when the list is empty", { files: [], items: [item(null, "string"), item(file("", "image/jpeg")), item(null)] }, [["pasted-image.png", "image/jpeg"]]],
    ["the list wins over the items", { files: [file("a.txt", "text/plain")], items: [item(file("b.txt", "text/plain"))] }, [["a.txt", "text/plain"]]],
    ["text only", { files: [], items: [item(null, "string")] }, []],
  ])("%s", (_, transfer, expected) => {
    expect(filesFromTransfer(transfer).map((f) => [f.name, f.type])).toEqual(expected);
  });

  it("renaming keeps the bytes", async () => {
    const [out] = filesFromTransfer({ files: [new File(["hello"], "", { type: "image/png" })] });
    expect(await out.text()).toBe("hello");
  });

  it.each([
    [["Files", "text/uri-list"], true],
    [["text/plain"], false],
    [null, false],
  ] as const)("drag types %j carry files: %s", (types, carries) => {
    expect(dragCarriesFiles(types)).toBe(carries);
  });
});
