import { describe, expect, it } from "vitest";
import type { Uploader } from "#/features/chat/outbox/pipeline";
import { attachmentNamesOf, uploadPeopleFiles } from "./uploads";

const file = (name: string) => new File(["x"], name, { type: "image/png" });

function fakeUploader(failing = new Set<string>()) {
  let running = 0;
  let most = 0;
  const release: Array<() => void> = [];
  const uploader: Uploader = {
    upload: (_entry, _index, live) => {
      const f = live as File;
      running++;
      most = Math.max(most, running);
      return new Promise((resolve, reject) =>
        release.push(() => {
          running--;
          if (failing.has(f.name)) reject(new Error("upload failed"));
          else resolve({ name: f.name, mime: f.type, up: { file_id: "id-" + f.name, path: "", url: "", size: 1, mime: f.type } });
        }),
      );
    },
  };
  const drain = async () => {
    while (release.length) {
      release.shift()!();
      await Promise.resolve();
      await Promise.resolve();
    }
  };
  return { uploader, drain, most: () => most };
}

describe("a person message's files", () => {
  it("uploads three at a time and keeps the files' order", async () => {
    const fake = fakeUploader();
    const done = uploadPeopleFiles(fake.uploader, "dmc_1", ["a", "b", "c", "d", "e"].map((n) => file(n + ".png")));
    await fake.drain();
    const sent = await done;
    expect(fake.most()).toBe(3);
    expect(sent.map((a) => a.file_id)).toEqual(["id-a.png", "id-b.png", "id-c.png", "id-d.png", "id-e.png"]);
  });

  it("fails the message when one file fails", async () => {
    const fake = fakeUploader(new Set(["b.png"]));
    const done = uploadPeopleFiles(fake.uploader, "dmc_1", [file("a.png"), file("b.png")]);
    const failed = expect(done).rejects.toThrow("upload failed");
    await fake.drain();
    await failed;
  });
});

describe("a person message's file names", () => {
  it.each([
    ["its own list while sending", { attachments: [{ name: "a.png" }, { file_id: "x" }] }, ["a.png"]],
    ["the Hub's metadata once stored", { meta_json: JSON.stringify({ attachments: [{ type: "file", file_id: "f1", name: "报告.pdf" }] }) }, ["报告.pdf"]],
    ["metadata that is not JSON", { meta_json: "{" }, []],
    ["no files", {}, []],
  ])("%s", (_, message, names) => {
    expect(attachmentNamesOf(message)).toEqual(names);
  });
});
