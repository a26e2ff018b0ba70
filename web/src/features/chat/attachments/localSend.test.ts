import { describe, expect, it } from "vitest";
import type { OutboxEntry, UploadedFile } from "../outbox/entry";
import { stagesLocally } from "./localSend";
import { taskAttachments, uploadHints } from "./taskAttachments";

describe("a send to a node on this computer", () => {
  it.each([
    [null, 30 * 1048576, false],
    ["n1", 12582912, false],
    ["n1", 12582913, true],
    ["n1", 209715200, true],
    ["n1", 209715201, false],
  ] as const)("node %s, %d bytes: staged here %s", (node, size, staged) => {
    expect(stagesLocally(node, size)).toBe(staged);
  });

  it("a staged file travels as its workspace path, with no Hub id, and the hint names the path", () => {
    const hub: UploadedFile = { file_id: "f1", path: "uploads/f1", url: "/api/files/f1", size: 3, mime: "image/png" };
    const local: UploadedFile = { path: "inbox/dump.bin", url: "", size: 30 * 1048576, mime: "application/octet-stream", local_rel_path: "inbox/dump.bin", local_only: true, local_node_id: "n1" };
    const entry = { attachments: [{ fileName: "a.png", mimeType: "image/png" }, { fileName: "dump.bin", mimeType: "" }] } as unknown as OutboxEntry;
    const done = (i: number) => [{ name: "a.png", mime: "image/png", up: hub }, { name: "dump.bin", mime: "application/octet-stream", up: local }][i];
    expect(taskAttachments(entry, [hub, local], done)).toEqual([
      { type: "file", file_id: "f1", mime: "image/png", size: 3, name: "a.png" },
      { type: "file", name: "dump.bin", mime: "application/octet-stream", size: 30 * 1048576, local_rel_path: "inbox/dump.bin", local_only: true, local_node_id: "n1" },
    ]);
    const hints = uploadHints(entry, done);
    expect(hints).toContain("API: GET /api/files/f1");
    expect(hints).toContain("📎 附件 dump.bin（application/octet-stream · 30.0MB · 本机直传）\n本机相对路径: inbox/dump.bin");
  });
});
