import { describe, expect, it } from "vitest";
import { planCompression, type CompressionInput } from "./compression";
import { addToDraft, draftCountLabel, sendBlocker, sendLimitBytes, type DraftItem } from "./draft";
import { mergeAttachmentWithMetadata, needsMetadataLookup, parseContentDisposition, readHeadMetadata } from "./metadataRules";
import { extractSameOriginHubFileId, hubFileAuthHeaders, localFileIdFor, parseAttachmentRefs, parseMetaAttachmentRefs, safeRelativePath } from "./refs";

const image = (n: number): DraftItem => ({ uri: `blob:i${n}`, fileName: `p${n}.png`, mimeType: "image/png", fileSize: 1000 });
const file = (n: number, size = 1000): DraftItem => ({ uri: `blob:f${n}`, fileName: `f${n}.zip`, mimeType: "application/zip", fileSize: size });
const many = (make: (n: number) => DraftItem, count: number) => Array.from({ length: count }, (_, i) => make(i));

describe("draft limits", () => {
  it.each([
    ["12 images keep 9", [], many(image, 12), 9, "最多选择 9 张图片，已忽略 3 张"],
    ["25 files keep 20", [], many(file, 25), 20, "一条消息最多 20 个附件，已忽略 5 个"],
    ["8 images and 12 files leave no slot", [...many(image, 8), ...many(file, 12)], [image(99), file(99)], 20, "一条消息最多 20 个附件，已忽略 2 个"],
    ["both limits in one pick", [...many(image, 9), ...many(file, 10)], [image(98), file(97), file(96)], 20, "最多选择 9 张图片，已忽略 1 张；一条消息最多 20 个附件，已忽略 1 个"],
  ])("%s", (_, draft, picked, total, notice) => {
    const out = addToDraft(draft, picked);
    expect(out.next).toHaveLength(total);
    expect(out.notice).toBe(notice);
    expect(out.accepted.length + out.rejected.length).toBe(picked.length);
  });

  it("counts images, videos and files, leaving out zeros", () => {
    const video: DraftItem = { uri: "v", fileName: "a.mov", mimeType: "" };
    expect(draftCountLabel([...many(image, 3), video, file(1), file(2)])).toBe("3/9 张图片 · 1 个视频 · 2 个文件");
    expect(draftCountLabel([file(1)])).toBe("1 个文件");
  });

  it("blocks a 30 MB file only when the node is not on this machine", () => {
    const big: DraftItem = { uri: "z", fileName: "a.zip", mimeType: "application/zip", fileSize: 30 * 1048576 };
    expect(sendBlocker([big], { limit: sendLimitBytes({ localNode: true }) })).toBeNull();
    expect(sendBlocker([big], { limit: sendLimitBytes({ localNode: false, hubMaxFileBytes: 12582912 }) })).toBe("「a.zip」30.0MB，超过 12MB 上限。请移除后再发送");
    expect(sendLimitBytes({ localNode: false, hubMaxFileBytes: 104857600 })).toBe(104857600);
  });

  it("does not hold an image that will shrink to the limit", () => {
    const photo: DraftItem = { uri: "p", fileName: "p.png", mimeType: "image/png", fileSize: 30 * 1048576, width: 6000, height: 4000 };
    expect(sendBlocker([photo], { limit: 12582912 })).toBeNull();
    expect(sendBlocker([photo], { limit: 12582912, uncompressed: true })).toMatch(/超过 12MB 上限/);
  });
});

describe("planCompression", () => {
  const png = (over: Partial<CompressionInput>): CompressionInput => ({ type: "image/png", name: "shot.png", width: 1000, height: 800, bytes: 1048576, uncompressed: false, ...over });
  it.each([
    ["3 000×2 000 at 5 MB", png({ width: 3000, height: 2000, bytes: 5 * 1048576 }), { kind: "compress", width: 2048, height: 1365, name: "shot.jpg" }],
    ["1 000×800 at 1 MB", png({}), { kind: "keep", reason: "small" }],
    ["at the byte threshold", png({ bytes: 1572864 }), { kind: "keep", reason: "small" }],
    ["one byte above it, never enlarged", png({ bytes: 1572865 }), { kind: "compress", width: 1000, height: 800, name: "shot.jpg" }],
    ["an edge of exactly 2 048", png({ width: 2048, height: 10 }), { kind: "keep", reason: "small" }],
    ["an edge of 2 049", png({ width: 2049, height: 1000 }), { kind: "compress", width: 2048, height: 1000, name: "shot.jpg" }],
    ["a 1×5 000 strip keeps one pixel", png({ width: 1, height: 5000 }), { kind: "compress", width: 1, height: 2048, name: "shot.jpg" }],
    ["GIF never", png({ type: "image/gif", name: "a.gif", width: 4000, height: 4000, bytes: 9e6 }), { kind: "keep", reason: "animatedOrVector" }],
    ["SVG never", png({ type: "image/svg+xml", name: "a.svg", width: 4000, height: 4000, bytes: 9e6 }), { kind: "keep", reason: "animatedOrVector" }],
    ["unknown size", png({ width: undefined, height: undefined, bytes: 9e6 }), { kind: "keep", reason: "unknownSize" }],
    ["asked uncompressed", png({ width: 4000, height: 3000, bytes: 9e6, uncompressed: true }), { kind: "keep", reason: "uncompressed" }],
    ["a name without base", png({ name: ".png", width: 4000, height: 3000 }), { kind: "compress", width: 2048, height: 1536, name: "image.jpg" }],
    ["not an image", png({ type: "application/pdf", name: "a.pdf", width: 4000, height: 3000 }), { kind: "keep", reason: "notImage" }],
  ])("%s", (_, input, plan) => {
    expect(planCompression(input)).toEqual(plan);
  });
});

describe("attachment references", () => {
  const server = "https://hub.example/base";
  it.each([
    ["relative under the base", "/base/api/files/abcdef12", "abcdef12"],
    ["relative without a slash", "api/files/abcdef12", "abcdef12"],
    ["absolute same Hub", "https://hub.example/base/api/files/abcdef12", "abcdef12"],
    ["another host", "https://evil.example/base/api/files/abcdef12", null],
    ["another port", "https://hub.example:8443/base/api/files/abcdef12", null],
    ["outside the base path", "/api/files/abcdef12", null],
    ["a climb collapsed by URL", "/base/x/../api/files/abcdef12", null],
    ["a short id", "/base/api/files/abc", null],
  ])("%s", (_, ref, id) => {
    expect(extractSameOriginHubFileId(ref, server)).toBe(id);
  });

  it("sends the bearer only to this Hub's file routes", () => {
    const cfg = { serverUrl: server, token: "tok" };
    expect(hubFileAuthHeaders(server + "/api/files/abcdef12", cfg)).toEqual({ Authorization: "Bearer tok" });
    expect(hubFileAuthHeaders("https://store.example/bucket/abcdef12", cfg)).toEqual({});
  });

  it("reads the text's links, hint lines and bare paths, not another host's", () => {
    const text = [
      "看这个 [报告.pdf](/base/api/files/file0001pdf) 和 ![](https://hub.example/base/api/files/img000001)",
      "图像：file_id: img000002 [截图.png]",
      "🖼 image: file_id: img000003",
      "外链 https://evil.example/base/api/files/evil00001 不算",
      "API: GET /api/files/bare00001",
      "重复 [又一次](/base/api/files/file0001pdf)",
    ].join("\n");
    const refs = parseAttachmentRefs(text, server);
    expect(refs.map((r) => [r.fileId, r.name])).toEqual([
      ["file0001pdf", "报告.pdf"],
      ["img000001", "图片 img00000…"],
      ["img000002", "截图.png"],
      ["img000003", "图片 img00000…"],
      ["bare00001", "文件 bare0000…"],
    ]);
    expect(refs.find((r) => r.fileId === "bare00001")?.bareRef).toBe(true);
  });

  it("keeps the first of duplicates and fills its type from a later one", () => {
    const refs = parseAttachmentRefs("[a](/api/files/dup000001) then ![b](/api/files/dup000001)", "https://h.example");
    expect(refs).toHaveLength(1);
    expect(refs[0]).toMatchObject({ name: "a", mime: "image/*" });
  });

  it.each([
    ["a/./b", "a/b"],
    ["a//b/", "a/b"],
    ["../x", null],
    ["a/../x", null],
    ["/x", null],
    ["~x", null],
    ["C:x", null],
    ["a\\b", null],
    ["a\u0001b", null],
  ])("safe path %j", (path, out) => {
    expect(safeRelativePath(path)).toBe(out);
  });

  it("merges local copies into the Hub's entries by id, then by name", () => {
    const meta = JSON.stringify({
      attachments: [
        { type: "file", file_id: "hubfile01", name: "a.png", mime: "image/png", size: 5 },
        { type: "file", file_id: "hubfile02", name: "b.txt", size: 7 },
        { type: "link", file_id: "hubfile03" },
      ],
      local_attachments: [
        { file_id: "hubfile01", local_rel_path: "up/a.png", local_node_id: "n1" },
        { name: "b.txt", size: 7, local_rel_path: "./up/b.txt", local_node_id: "n1" },
        { name: "c.bin", local_rel_path: "up/c.bin", local_node_id: "n1" },
        { name: "evil", local_rel_path: "../etc/passwd", local_node_id: "n1" },
      ],
    });
    const refs = parseMetaAttachmentRefs(meta);
    expect(refs.map((r) => [r.fileId, r.localRelPath ?? null])).toEqual([
      ["hubfile01", "up/a.png"],
      ["hubfile02", "up/b.txt"],
      [localFileIdFor("up/c.bin"), "up/c.bin"],
    ]);
    expect(localFileIdFor("a")).toMatch(/^local_[0-9a-f]{8}_1$/);
  });
});

describe("Hub file metadata", () => {
  it.each([
    ["star form first", `attachment; filename="r.pdf"; filename*=UTF-8''%E6%8A%A5%E5%91%8A.pdf`, "报告.pdf"],
    ["quoted", `attachment; filename="quarterly report.pdf"`, "quarterly report.pdf"],
    ["bare", `attachment; filename=notes.txt`, "notes.txt"],
    ["a bad percent sequence falls through", `attachment; filename*=UTF-8''%E6%ZZ.pdf; filename="fallback.pdf"`, "fallback.pdf"],
    ["a path keeps its last segment", `attachment; filename="../../etc/passwd"`, "passwd"],
    ["none", "inline", ""],
  ])("Content-Disposition %s", (_, header, name) => {
    expect(parseContentDisposition(header)).toBe(name);
  });

  it("reads a HEAD answer, typing by name when the type says nothing", () => {
    const headers = new Headers({ "content-disposition": `attachment; filename="a.pdf"`, "content-type": "application/octet-stream", "content-length": "42" });
    expect(readHeadMetadata(headers)).toEqual({ name: "a.pdf", mime: "application/pdf", size: 42 });
  });

  it.each([
    ["generic Chinese", "文件", "application/pdf", true],
    ["generic with an id start", "图片 abcdef12…", "image/png", true],
    ["the id itself", "abcdef123456.png", "image/png", true],
    ["no extension", "report", "application/pdf", true],
    ["unknown type", "report.pdf", "application/octet-stream", true],
    ["a real name and type", "report.pdf", "application/pdf", false],
  ])("lookup for %s: %s", (_, name, mime, wanted) => {
    expect(needsMetadataLookup({ fileId: "abcdef123456", name, mime })).toBe(wanted);
  });

  it("takes the Hub's name unless generic and decides the kind again", () => {
    expect(mergeAttachmentWithMetadata({ fileId: "abcdef123456", name: "图片 abcdef12…", mime: "image/*" }, { name: "cat.webp", mime: "image/webp", size: 9 })).toEqual({
      name: "cat.webp",
      mime: "image/webp",
      size: 9,
      isImage: true,
      isVideo: false,
      isAudio: false,
    });
    expect(mergeAttachmentWithMetadata({ fileId: "abcdef123456", name: "notes", mime: "" }, { name: "文件", mime: "text/markdown" }).name).toBe("notes.md");
  });
});
