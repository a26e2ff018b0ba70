// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const local = vi.hoisted(() => ({ listLocalNodeFiles: vi.fn(), readLocalNodeFile: vi.fn() }));
const hub = vi.hoisted(() => ({ listNodeFiles: vi.fn(), readNodeFile: vi.fn() }));
const waitMock = vi.hoisted(() => vi.fn());
vi.mock("#/local/nodes", () => local);
vi.mock("#/hub/nodeOps", () => hub);
vi.mock("#/hub/nodeRequest", async (original) => ({ ...(await original<typeof import("#/hub/nodeRequest")>()), waitForRulesFileResult: waitMock }));

import { setLanguagePreference } from "#/i18n/translate";
import { createFilesReader } from "./readNodeFiles";

const cfg = { serverUrl: "http://hub", token: "t" };
const reader = (nodeId: string | null = "n1") => createFilesReader(cfg, nodeId, { node_id: "n1" }, new AbortController().signal);

beforeEach(() => {
  setLanguagePreference("zh");
  for (const f of [...Object.values(local), ...Object.values(hub), waitMock]) f.mockReset();
});

describe("reading a node's files", () => {
  it("a matched local answer is final, a failure included: no Hub request", async () => {
    local.readLocalNodeFile.mockResolvedValue({ matched: true, ok: false, message: "本机读取文件失败，请稍后重试" });
    expect(await reader().file("a.txt")).toEqual({ ok: false, local: true, message: "本机读取文件失败，请稍后重试" });
    expect(hub.readNodeFile).not.toHaveBeenCalled();
  });

  it("an unmatched local read falls back to the Hub request", async () => {
    local.listLocalNodeFiles.mockResolvedValue({ matched: false });
    hub.listNodeFiles.mockResolvedValue({ ok: true, request_id: "r", op: "read" });
    waitMock.mockResolvedValue({ ok: true, status: "done", content: JSON.stringify({ path: "", entries: [{ name: "a", type: "file", size: 3 }], total: 1 }) });
    expect(await reader().listing("")).toEqual({ ok: true, local: false, value: { path: "", entries: [{ name: "a", type: "file", size: 3 }], truncated: false, total: 1 } });
    expect(hub.listNodeFiles).toHaveBeenCalledWith(cfg, { node_id: "n1" }, "");
  });

  it.each([
    [{ ok: true, status: "done" }, "内容已过期，请点「重新读取」"],
    [{ ok: true, status: "failed", error: "not found: x" }, "节点读取失败:文件或目录不存在（可能刚被删掉）"],
    [{ ok: true, status: "done", content: "[]" }, "节点返回的文件内容无法解析"],
    [{ ok: false, error: "request_not_found" }, "Hub 上找不到这次请求（可能已过期），请点「重新读取」"],
  ])("a Hub result %j reads %s", async (result, message) => {
    hub.readNodeFile.mockResolvedValue({ ok: true, request_id: "r", op: "read" });
    waitMock.mockResolvedValue(result);
    expect(await reader(null).file("x")).toEqual({ ok: false, local: false, message });
  });

  it("the Hub requests of one view go one after another", async () => {
    const order: string[] = [];
    let release: () => void = () => {};
    hub.readNodeFile.mockImplementation(async (_c: unknown, _t: unknown, path: string) => {
      order.push(`ask ${path}`);
      return { ok: true, request_id: path, op: "read" };
    });
    waitMock.mockImplementation(
      (_c: unknown, rid: string) =>
        new Promise((resolve) => {
          const done = () => {
            order.push(`done ${rid}`);
            resolve({ ok: true, status: "done", content: JSON.stringify({ path: rid, kind: "text", content: "" }) });
          };
          if (rid === "a") release = done;
          else done();
        }),
    );
    const r = reader(null);
    const a = r.file("a");
    const b = r.file("b");
    await vi.waitFor(() => expect(order).toEqual(["ask a"]));
    release();
    await Promise.all([a, b]);
    expect(order).toEqual(["ask a", "done a", "ask b", "done b"]);
  });
});
