import { describe, expect, it } from "vitest";
import { decodeTextPreview, formatAudioTime, middleEllipsis, TEXT_PREVIEW_MAX_CHARS } from "./textPreview";

const utf8 = (s: string) => new TextEncoder().encode(s);

describe("text previews", () => {
  it.each([
    ["plain UTF-8", utf8("# 标题\n内容"), { kind: "text", text: "# 标题\n内容", truncated: false }],
    ["a NUL early on", new Uint8Array([0x61, 0x00, 0x62]), { kind: "binary" }],
    ["broken UTF-8", new Uint8Array([0x61, 0xff, 0xfe]), { kind: "binary" }],
    ["above 1 MiB", new Uint8Array(1048577).fill(0x61), { kind: "tooLarge" }],
  ])("%s", (_, bytes, out) => {
    expect(decodeTextPreview(bytes)).toEqual(out);
  });

  it("cuts at 200 000 units without halving an emoji", () => {
    const text = "a".repeat(TEXT_PREVIEW_MAX_CHARS - 1) + "😀tail";
    const out = decodeTextPreview(utf8(text));
    expect(out).toEqual({ kind: "text", text: "a".repeat(TEXT_PREVIEW_MAX_CHARS - 1), truncated: true });
  });

  it.each([
    [5, "0:05"],
    [65, "1:05"],
    [3725, "1:02:05"],
  ])("%i s reads %s", (s, text) => {
    expect(formatAudioTime(s)).toBe(text);
  });

  it("shortens a long audio name in the middle and keeps its extension", () => {
    const out = middleEllipsis("meeting-recording-2026-03-11-morning.m4a", 20);
    expect(Array.from(out)).toHaveLength(20);
    expect(out.endsWith(".m4a")).toBe(true);
    expect(out).toContain("…");
  });
});
