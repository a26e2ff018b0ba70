import { describe, expect, it } from "vitest";
import {
  appendLocalRelPathHint,
  buildLocalCompatRetryPayload,
  buildSyntheticLocalFileId,
  buildTaskAttachment,
  derivedLocalFileId,
  isLocalAttachmentCompatError,
  isLocalAttachmentsCapableVersion,
  isLocalOpenBlockedByName,
  isSyntheticLocalFileId,
  localAttachmentTextHint,
  MAX_UPLOAD_BYTES,
  planLocalAttachmentSend,
  resolveLocalOnlyImageOpenAction,
  supportsLocalAttachments,
} from "./attachmentRules";

describe("local attachment capability", () => {
  it.each([
    ["2.5.0-preview.246", false],
    ["2.5.0-preview.247", true],
    ["2.5.0", true],
    ["v2.5.1+build", true],
    ["2.4.9", false],
    ["2.6.0-rc.1", true],
    ["2.5.0-rc.1", false],
    ["2.4.9-preview.300", false],
    ["3.0.0", true],
    ["1.9.9", false],
    ["2.5", false],
    ["", false],
  ])("%j -> %s", (version, capable) => {
    expect(isLocalAttachmentsCapableVersion(version)).toBe(capable);
  });

  it("a live capability or the session row counts before the version", () => {
    expect(supportsLocalAttachments({ capabilities: { localAttachments: true }, version: "1.0.0" })).toBe(true);
    expect(supportsLocalAttachments({ local_attachments_capable: true })).toBe(true);
    expect(supportsLocalAttachments({ local_attachments_capable: false, version: "2.4.0" })).toBe(false);
    expect(supportsLocalAttachments(null)).toBe(false);
  });
});

describe("send plan", () => {
  const big = MAX_UPLOAD_BYTES + 1;
  it.each([
    [{ desktop: false, local: true, nodeId: "n", size: 1, capable: true }, "hub_only", MAX_UPLOAD_BYTES],
    [{ desktop: true, local: false, nodeId: "n", size: 1, capable: true }, "hub_only", MAX_UPLOAD_BYTES],
    [{ desktop: true, local: true, nodeId: " ", size: 1, capable: true }, "hub_only", MAX_UPLOAD_BYTES],
    [{ desktop: true, local: true, nodeId: "n", size: big, capable: true }, "local_first", 209715200],
    [{ desktop: true, local: true, nodeId: "n", size: big, capable: false }, "local_only_large", 209715200],
    [{ desktop: true, local: true, nodeId: "n", size: MAX_UPLOAD_BYTES, capable: false }, "local_stage_with_hub_compat", 209715200],
  ])("%j -> %s", (input, mode, limit) => {
    expect(planLocalAttachmentSend(input)).toEqual({ mode, limit });
  });
});

describe("Hub compatibility", () => {
  it.each([
    [{ code: "bad_attachments" }, true],
    [{ status: 400 }, true],
    [{ status: 400, code: "invalid", message: "file_id unknown" }, true],
    [{ status: 400, code: "invalid", message: "title required" }, false],
    [{ status: 400, code: "invalid", message: "too large" }, true],
    [{ status: 413, code: "payload", message: "Too_Large" }, false],
    [{ message: "rejected: bad_attachments" }, true],
    [{ message: "HTTP 400: max attachments" }, true],
    [{ message: "HTTP 400: title required" }, false],
    [{ message: "HTTP 500: attachment" }, false],
  ])("%j -> %s", (error, compat) => {
    expect(isLocalAttachmentCompatError(error)).toBe(compat);
  });

  const hubFile = { fileId: "f_0123456789", name: "a.png", mime: "image/png", size: 10 };
  const localFile = { fileId: "local_3f2a9c1e77b04d2e9a510c6b", name: "b.bin", mime: "x", size: MAX_UPLOAD_BYTES + 1, localRelPath: "a/b.bin", localNodeId: "n1" };
  it("retries without the local files, keeping them for the message's metadata", () => {
    expect(buildLocalCompatRetryPayload([])).toBeNull();
    expect(buildLocalCompatRetryPayload([hubFile])).toBeNull();
    // A synthetic id is no Hub file: it is never sent.
    expect(buildLocalCompatRetryPayload([hubFile, { ...localFile, fileId: null }])?.attachments).toHaveLength(1);
    expect(buildLocalCompatRetryPayload([hubFile, { ...localFile, localOnly: true }])).toEqual({
      attachments: [{ type: "file", file_id: "f_0123456789", name: "a.png", mime: "image/png", size: 10 }],
      localFiles: [{ ...localFile, localOnly: true }],
    });
    expect(buildLocalCompatRetryPayload([{ ...hubFile, size: MAX_UPLOAD_BYTES + 1, localOnly: false }, { ...localFile, localOnly: true }])?.attachments).toEqual([
      { type: "file", file_id: "f_0123456789", name: "a.png", mime: "image/png" },
    ]);
  });

  it("builds the task attachment of a local-only file without a Hub id", () => {
    expect(buildTaskAttachment({ ...localFile, localOnly: true })).toEqual({ type: "file", name: "b.bin", mime: "x", size: MAX_UPLOAD_BYTES + 1, local_rel_path: "a/b.bin", local_only: true, local_node_id: "n1" });
    expect(buildTaskAttachment(hubFile)).toEqual({ type: "file", file_id: "f_0123456789", name: "a.png", mime: "image/png", size: 10 });
  });
});

describe("local file ids", () => {
  it.each([
    ["a/b.txt", "local_7d8581a7_7"],
    ["reports/out.png", "local_d0f3bfa6_15"],
  ])("derived id of %j", (path, id) => {
    expect(derivedLocalFileId(path)).toBe(id);
    expect(isSyntheticLocalFileId(id)).toBe(true);
  });

  it("a synthetic id takes the seed's hex digits, else time and chance", () => {
    expect(buildSyntheticLocalFileId("3f2a9c1e-77b0-4d2e-9a51-0c6b2f8e4d11")).toBe("local_3f2a9c1e77b04d2e9a510c6b");
    const made = buildSyntheticLocalFileId("short");
    expect(isSyntheticLocalFileId(made)).toBe(true);
    expect(made).not.toBe(buildSyntheticLocalFileId("short"));
  });

  it.each([
    ["local_abcdefgh", true],
    ["local_abcdefg", false],
    [`local_${"a".repeat(58)}`, true],
    [`local_${"a".repeat(59)}`, false],
    ["local_abc/defgh", false],
    ["f_0123456789", false],
  ])("%j synthetic: %s", (id, synthetic) => {
    expect(isSyntheticLocalFileId(id)).toBe(synthetic);
  });
});

describe("open refusal by name", () => {
  it.each([
    ["notes.txt", false],
    ["run.sh", true],
    ["script.sh. ", true],
    ["dir/Setup.EXE", true],
    [".bashrc", false],
    ["archive.", false],
    ["Tool.app/Contents/readme.txt", true],
    ["a\\b\\x.ps1", true],
    ["docs/report.pdf", false],
    ["build.js/readme.md", false],
  ])("%j -> %s", (path, blocked) => {
    expect(isLocalOpenBlockedByName(path)).toBe(blocked);
  });
});

describe("text hints", () => {
  it.each([
    [1048576, "（text/plain · 1.0MB · 本机直传）"],
    [1536, "（text/plain · 2KB · 本机直传）"],
    [100, "（text/plain · 1KB · 本机直传）"],
    [0, "（text/plain · 本机直传）"],
  ])("size %d", (size, part) => {
    expect(localAttachmentTextHint("a.txt", "text/plain", "a/a.txt", size)).toBe(`\n\n📎 附件 a.txt${part}\n本机相对路径: a/a.txt`);
  });

  it("a missing mime and the path hint", () => {
    expect(localAttachmentTextHint("b", "", "b", null)).toContain("（application/octet-stream · 本机直传）");
    expect(appendLocalRelPathHint("hi", "./a//b")).toBe("hi\n本机相对路径: a/b");
    expect(appendLocalRelPathHint("hi", "../x")).toBe("hi");
  });

  it("image open actions", () => {
    const base = { key: "k", name: "a.png", mime: "image/png" };
    expect(resolveLocalOnlyImageOpenAction({ ...base, uri: "blob:x" })).toEqual({ kind: "viewer", ...base, uri: "blob:x" });
    expect(resolveLocalOnlyImageOpenAction({ ...base, uri: " ", localRelPath: "a.png", localNodeId: "n" })).toEqual({ kind: "system", localRelPath: "a.png", localNodeId: "n" });
    expect(resolveLocalOnlyImageOpenAction(base)).toEqual({ kind: "none" });
  });
});
