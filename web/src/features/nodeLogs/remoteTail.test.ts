// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const tailMock = vi.hoisted(() => vi.fn());
const waitMock = vi.hoisted(() => vi.fn());
vi.mock("#/hub/nodeOps", () => ({ tailNodeLogs: tailMock }));
vi.mock("#/hub/nodeRequest", async (original) => ({ ...(await original<typeof import("#/hub/nodeRequest")>()), waitForRulesFileResult: waitMock }));

import { setLanguagePreference } from "#/i18n/translate";
import { readRemoteTail } from "./remoteTail";

const cfg = { serverUrl: "http://hub", token: "t" };
const target = { node_id: "n1" };
const content = JSON.stringify({ files: ["a.log"], lines: [{ ts: 1, level: "info", text: "x", key: "a.log:1" }], matched: 1, now_ts: 2 });

beforeEach(() => {
  setLanguagePreference("zh");
  tailMock.mockReset();
  waitMock.mockReset();
});

describe("a remote tail", () => {
  it("waits for a request already running, asks again and follows the new one", async () => {
    tailMock.mockResolvedValueOnce({ ok: false, error: "busy", existing_request_id: "old" }).mockResolvedValueOnce({ ok: true, request_id: "new", op: "read" });
    waitMock.mockResolvedValueOnce({ ok: true, status: "done", content: "{}" }).mockResolvedValueOnce({ ok: true, status: "done", content });
    const out = await readRemoteTail(cfg, target, { lines: 150 }, new AbortController().signal);
    expect(out).toMatchObject({ ok: true, tail: { lines: [{ key: "a.log:1" }], now_ts: 2 } });
    expect(waitMock.mock.calls.map((c) => c[1])).toEqual(["old", "new"]);
  });

  it("content already handed out twice asks for a refresh", async () => {
    tailMock.mockResolvedValue({ ok: true, request_id: "r", op: "read" });
    waitMock.mockResolvedValue({ ok: true, status: "done", content: null, content_purged: true });
    expect(await readRemoteTail(cfg, target, {}, new AbortController().signal)).toEqual({ ok: false, message: "日志内容已被读取过，请点「刷新」" });
    expect(tailMock).toHaveBeenCalledTimes(2);
  });

  it.each([
    [{ ok: false, error: "logs_permission_denied", code: "logs_permission_denied" }, "只有节点的所有者或网络管理员可以查看运行日志"],
    [{ ok: false, unsupported: true, error: "Hub 版本过旧，升级后可查看日志" }, "Hub 版本过旧，升级后可查看日志"],
  ])("a refusal %j reads %s", async (reply, message) => {
    tailMock.mockResolvedValue(reply);
    expect(await readRemoteTail(cfg, target, {}, new AbortController().signal)).toEqual({ ok: false, message });
  });

  it("a node that never answered and unreadable content have their own texts", async () => {
    tailMock.mockResolvedValue({ ok: true, request_id: "r", op: "read" });
    waitMock.mockResolvedValueOnce({ ok: true, status: "timeout" });
    expect(await readRemoteTail(cfg, target, {}, new AbortController().signal)).toEqual({ ok: false, message: "节点没有响应（可能离线）" });
    waitMock.mockResolvedValueOnce({ ok: true, status: "done", content: "{not json" });
    expect(await readRemoteTail(cfg, target, {}, new AbortController().signal)).toEqual({ ok: false, message: "节点返回的日志无法解析" });
  });
});
