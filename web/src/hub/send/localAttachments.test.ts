import { describe, expect, it } from "vitest";
import { normalizeMetaLocalAttachments } from "./localAttachments";

const entry = (local_rel_path: unknown, extra: Record<string, unknown> = {}) => ({ local_rel_path, local_node_id: "n1", ...extra });

describe("local attachments", () => {
  it.each([
    ["..", "a/../b"],
    ["leading /", "/x"],
    ["home", "~/x"],
    ["drive", "C:x"],
    ["back-slash", "a\\b"],
    ["control character", "a\u0007b"],
    ["only dots", "./."],
    ["not text", 7],
  ])("refuses a path with %s", (_name, path) => {
    expect(normalizeMetaLocalAttachments([entry(path)])).toEqual([]);
  });

  it("cleans the path and fills defaults", () => {
    expect(normalizeMetaLocalAttachments([entry(" ./docs//a.txt ", { size: 12.7 })])).toEqual([
      { name: "a.txt", mime: "application/octet-stream", size: 12, local_rel_path: "docs/a.txt", local_node_id: "n1", local_only: true },
    ]);
  });

  it("skips a duplicate pair and a blank node, keeps 20", () => {
    const many = Array.from({ length: 25 }, (_, i) => entry(`f${i}`));
    const list = [entry("a"), entry("./a"), { local_rel_path: "b", local_node_id: " " }, ...many];
    const out = normalizeMetaLocalAttachments(list);
    expect(out).toHaveLength(20);
    expect(out.map((a) => a.local_rel_path).slice(0, 3)).toEqual(["a", "f0", "f1"]);
  });

  it.each([
    ["a usable id", "file_abcdefgh", {}, "file_abcdefgh"],
    ["the local form", "local_abcdefgh", {}, undefined],
    ["a local_only entry", "file_abcdefgh", { local_only: true }, undefined],
    ["too short", "abc", {}, undefined],
  ])("sends %s as file_id only when usable", (_name, id, extra, sent) => {
    const [a] = normalizeMetaLocalAttachments([entry("x", { file_id: id, ...extra })]);
    expect(a.file_id).toBe(sent);
    expect(a.local_only).toBe(sent === undefined);
  });
});
