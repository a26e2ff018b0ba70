import { describe, expect, it, vi } from "vitest";
import { base64ToBytes, bytesToBase64 } from "#/hub/base64";

async function load() {
  vi.resetModules();
  const fake = await import("./fakeNative");
  const att = await import("./attachments");
  return { ...fake, att };
}

const cfg = { serverUrl: "http://127.0.0.1:3000", token: "utsv_tokentoken1", networkId: "net" };
const MiB = 1024 * 1024;
const staged = { matched: true, ok: true, local_rel_path: ".ravo/local-attachments/2027-01-01/a.bin", sha256: "ab12", size: 3 };

// An element-wise deep equality of megabytes takes longer than the test may.
const sameBytes = (a: Uint8Array, b: Uint8Array) => Buffer.from(a).equals(Buffer.from(b));

function blobOf(size: number): { blob: Blob; bytes: Uint8Array } {
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; i += 4093) bytes[i] = i % 251;
  bytes[size - 1] = 7;
  return { blob: new Blob([bytes]), bytes };
}

// Encoding and decoding megabytes of Base64 takes seconds on a busy machine: the cases over
// megabyte blobs get more than the default five.
const MEGABYTE_CASE_MS = 30_000;

describe("staging", () => {
  it("a blob of exactly 4 MiB goes in one piece", async () => {
    const { att, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ stage_local_node_attachment: staged });
    const { blob, bytes } = blobOf(4 * MiB);
    const result = await att.stageLocalNodeAttachment(cfg, "n1", { fileName: " a.bin ", mime: "", blob });
    expect(calls).toHaveLength(1);
    expect(Object.keys(calls[0].req).sort()).toEqual(["bytes_base64", "file_name", "mime", "network_id", "node_id", "server_url", "token"]);
    expect(calls[0].req).toMatchObject({ file_name: "a.bin", mime: null });
    expect(sameBytes(base64ToBytes(calls[0].req.bytes_base64 as string), bytes)).toBe(true);
    expect(result).toEqual({ matched: true, ok: true, localRelPath: staged.local_rel_path, localNodeId: "n1", name: "a.bin", mime: "application/octet-stream", size: 3, sha256: "ab12" });
  }, MEGABYTE_CASE_MS);

  it("one byte more goes as two chunks, each Base64 on its own, finish on the last", async () => {
    const { att, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ stage_local_node_attachment: (req: Record<string, unknown>) => (req.finish ? staged : { matched: true, ok: true }) });
    const { blob, bytes } = blobOf(4 * MiB + 1);
    const result = await att.stageLocalNodeAttachment(cfg, "n1", { fileName: "a.bin", mime: "x/y", blob });
    expect(result).toMatchObject({ ok: true, mime: "x/y" });
    expect(calls.map((c) => c.req.finish)).toEqual([false, true]);
    const session = calls[0].req.stage_session_id as string;
    expect(session).toMatch(/^st_[0-9a-z]+_[0-9a-z]{8}$/);
    expect(calls[1].req.stage_session_id).toBe(session);
    const joined = new Uint8Array([...base64ToBytes(calls[0].req.chunk_base64 as string), ...base64ToBytes(calls[1].req.chunk_base64 as string)]);
    expect(sameBytes(joined, bytes)).toBe(true);
    expect((calls[0].req.chunk_base64 as string).endsWith("=")).toBe(true);
  }, MEGABYTE_CASE_MS);

  it("a file above 200 MiB is refused without reading a byte", async () => {
    const { att, fakeInvoke } = await load();
    const { calls } = fakeInvoke();
    const huge = {
      size: 200 * MiB + 1,
      slice: () => {
        throw new Error("read");
      },
      arrayBuffer: () => Promise.reject(new Error("read")),
    } as unknown as Blob;
    expect(await att.stageLocalNodeAttachment(cfg, "n1", { fileName: "big", mime: null, blob: huge })).toEqual({ matched: true, ok: false, message: "文件超过本机直传 200MB 上限" });
    expect(calls).toEqual([]);
  });

  it.each([
    ["an empty sha256", { ...staged, sha256: " " }, { matched: true, ok: false, message: "本机直传返回信息不完整，请重试" }],
    ["a path that does not normalise", { ...staged, local_rel_path: "../x" }, { matched: true, ok: false, message: "本机直传返回信息不完整，请重试" }],
    ["a refusal without text", { matched: true, ok: false }, { matched: true, ok: false, message: "本机直传落盘失败，请重试" }],
    ["a refusal quoting a home path", { matched: true, ok: false, error: "write /home/ann/w failed" }, { matched: true, ok: false, message: "本机直传落盘失败，请重试" }],
    ["the node not here", { matched: false }, { matched: false }],
    ["a thrown call", () => Promise.reject("x"), { matched: false }],
  ])("%s", async (_name, reply, expected) => {
    const { att, fakeInvoke } = await load();
    fakeInvoke({ stage_local_node_attachment: reply });
    expect(await att.stageLocalNodeAttachment(cfg, "n1", { fileName: "a", bytes: new Uint8Array([1, 2, 3]) })).toEqual(expected);
  });

  it("a failed chunk ends the upload with its message", async () => {
    const { att, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ stage_local_node_attachment: { matched: true, ok: false } });
    expect(await att.stageLocalNodeAttachment(cfg, "n1", { fileName: "a", blob: blobOf(9 * MiB).blob })).toEqual({ matched: true, ok: false, message: "本机直传写入失败，请重试" });
    expect(calls).toHaveLength(1);
   }, MEGABYTE_CASE_MS);

  it("no bytes at all", async () => {
    const { att, fakeInvoke } = await load();
    fakeInvoke();
    expect(await att.stageLocalNodeAttachment(cfg, "n1", { fileName: "a" })).toEqual({ matched: true, ok: false, message: "无法读取待发送附件字节" });
  });
});

describe("reading, opening, revealing", () => {
  it.each([
    ["bytes", { matched: true, ok: true, bytes_base64: bytesToBase64(new Uint8Array([1, 2])) }, { ok: true, name: "c.bin", mime: "application/octet-stream", size: 2 }],
    ["missing", { matched: true, ok: false, exists: false }, { ok: false, exists: false, message: "本机文件不存在或已移走" }],
    ["unreadable", { matched: true, ok: false, exists: true }, { ok: false, exists: true, message: "无法读取本机文件" }],
    ["no bytes", { matched: true, ok: true, exists: true, name: "x" }, { ok: false, exists: true, message: "无法读取本机文件" }],
  ])("binary: %s", async (_name, reply, expected) => {
    const { att, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ read_local_node_binary: reply });
    expect(await att.readLocalNodeBinary(cfg, "n1", "a/b/c.bin", 30 * MiB)).toMatchObject(expected);
    expect(calls[0].req).toMatchObject({ local_rel_path: "a/b/c.bin", max_bytes: 25 * MiB });
  });

  it("refused paths make no call", async () => {
    const { att, fakeInvoke } = await load();
    const { calls } = fakeInvoke();
    expect(await att.readLocalNodeBinary(cfg, "n1", "/etc/passwd")).toEqual({ matched: true, ok: false, exists: false, message: "本机附件路径不合法" });
    expect(await att.openLocalNodeFile(cfg, "n1", "")).toMatchObject({ ok: false, message: "文件路径不合法，无法打开" });
    expect(await att.revealLocalNodeFile(cfg, "n1", "~/x")).toEqual({ matched: true, ok: false, message: "文件路径不合法，无法定位" });
    expect(calls).toEqual([]);
  });

  it.each([
    [{ matched: true, ok: false, exists: true, blocked_reason: " executable ", error: "refused" }, { blockedReason: "executable", message: "为了安全，这类文件不能直接打开，可以在文件夹中查看" }],
    [{ matched: true, ok: false, exists: true, error: "no handler" }, { blockedReason: null, message: "no handler" }],
    [{ matched: true, ok: false, exists: false }, { exists: false, message: "无法用系统默认应用打开该文件" }],
  ])("open refusal %j", async (reply, expected) => {
    const { att, fakeInvoke } = await load();
    fakeInvoke({ open_local_node_file: reply });
    expect(await att.openLocalNodeFile(cfg, "n1", "notes.txt")).toMatchObject({ matched: true, ok: false, ...expected });
  });
});

describe("reply attachments", () => {
  const entry = (path: string, over: Record<string, unknown> = {}) => ({ local_rel_path: path, local_node_id: "n1", ...over });

  it("keeps this node's first 20 entries, each path once, with derived ids where needed", async () => {
    const { att } = await load();
    const list = [
      entry("a/b.txt", { name: " ", size: 12.7, mime: "text/plain" }),
      entry("./a//b.txt"),
      entry("c.txt", { local_node_id: "n2" }),
      entry("d.txt", { file_id: "f_0123456789", local_only: false }),
      entry("e.txt", { file_id: "local_3f2a9c1e77b04d2e9a510c6b" }),
      entry("../x"),
      ...Array.from({ length: 20 }, (_, i) => entry(`more/${i}.txt`)),
    ];
    const got = att.extractLocalIpcTaskCompletedAttachments({ taskId: null, data: { task_id: " t1 ", reply_attachments: list } }, "n1");
    expect(got?.taskId).toBe("t1");
    expect(got?.attachments.slice(0, 2)).toEqual([
      { fileId: "local_7d8581a7_7", name: "b.txt", mime: "text/plain", size: 12, localRelPath: "a/b.txt", localNodeId: "n1", localOnly: true },
      { fileId: "f_0123456789", name: "d.txt", localRelPath: "d.txt", localNodeId: "n1" },
    ]);
    // A synthetic id from the node is replaced by the one derived from the path.
    expect(got?.attachments[2]).toMatchObject({ name: "e.txt", localOnly: true });
    expect(got?.attachments[2].fileId).toMatch(/^local_[0-9a-f]{8}_5$/);
    expect(got?.attachments).toHaveLength(3 + 14);
  });

  it.each([
    ["no node", { taskId: "t", data: { attachments: [entry("a")] } }, ""],
    ["no task", { data: { attachments: [entry("a")] } }, "n1"],
    ["no list", { taskId: "t", data: { attachments: {} } }, "n1"],
  ])("%s: nothing", async (_name, event, nodeId) => {
    const { att } = await load();
    expect(att.extractLocalIpcTaskCompletedAttachments(event, nodeId)).toBeNull();
  });

  it("remembers 50 tasks per scope, dropping the oldest, and no duplicate", async () => {
    const { att } = await load();
    const a = { fileId: "f_0123456789", name: "a", localRelPath: "a", localNodeId: "n1" };
    for (let i = 0; i < 51; i++) att.recordLocalIpcReplyAttachments("S", `t${i}`, [a]);
    att.recordLocalIpcReplyAttachments("S", "t50", [a, { ...a, localRelPath: "b" }, { ...a, fileId: "f_9999999999", localRelPath: "c" }]);
    expect(att.getLocalIpcReplyAttachments("t0")).toEqual([]);
    expect(att.getLocalIpcReplyAttachments("t1")).toHaveLength(1);
    expect(att.getLocalIpcReplyAttachments("t50").map((x) => x.fileId)).toEqual(["f_0123456789", "f_9999999999"]);
    att.recordLocalIpcReplyAttachments("T", "t9", []);
    expect(att.getLocalIpcReplyAttachments("t1")).toEqual([]);
  });

  it("reads the index for at most 200 task ids and leaves out tasks without files", async () => {
    const { att, fakeInvoke } = await load();
    const { calls } = fakeInvoke({ read_local_node_reply_attachments: { matched: true, ok: true, tasks: { t1: [entry("a.txt")], t2: [entry("b.txt", { local_node_id: "n9" })], t3: "x" } } });
    const ids = [" ", ...Array.from({ length: 205 }, (_, i) => ` t${i} `)];
    const result = await att.readLocalNodeReplyAttachments(cfg, "n1", ids);
    expect((calls[0].req.task_ids as string[]).length).toBe(200);
    expect((calls[0].req.task_ids as string[])[0]).toBe("t0");
    expect(result).toMatchObject({ ok: true, tasks: { t1: [{ localRelPath: "a.txt" }] } });
    expect(Object.keys((result as { tasks: object }).tasks)).toEqual(["t1"]);
    await att.readLocalNodeReplyAttachments(cfg, "n1");
    expect(calls[1].req).not.toHaveProperty("task_ids");
  });
});
