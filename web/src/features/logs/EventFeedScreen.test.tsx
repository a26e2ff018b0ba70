// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { StreamHandlers } from "#/hub/streams/sse";
import { setLanguagePreference } from "#/i18n/translate";
import { EventFeedScreen, type EventFeedScreenProps } from "./EventFeedScreen";

const cfg = { serverUrl: "http://hub", token: "utsv_secret123456", networkId: "n1" };
const NOW = Date.parse("2026-03-10T12:00:00Z");

function setup(props: Partial<EventFeedScreenProps> = {}, history: Promise<unknown> = Promise.resolve({ tasks: [] })) {
  const streams: Array<{ handlers: StreamHandlers; closed: boolean }> = [];
  const openStream = vi.fn((_c: unknown, _n: string, handlers: StreamHandlers) => {
    const s = { handlers, closed: false };
    streams.push(s);
    return () => {
      s.closed = true;
    };
  });
  const onOpenChat = vi.fn();
  const onOpenTask = vi.fn();
  const view = render(
    <EventFeedScreen cfg={cfg} username="me" fetchHistory={() => history} openStream={openStream as never} onOpenChat={onOpenChat} onOpenTask={onOpenTask} now={() => NOW} {...props} />,
  );
  const stream = () => streams[streams.length - 1].handlers;
  return { streams, view, onOpenChat, onOpenTask, stream };
}

const settle = () => act(async () => {});
const rows = () => screen.queryAllByTestId("event-feed-row");

beforeEach(() => setLanguagePreference("zh"));
afterEach(cleanup);

describe("EventFeedScreen", () => {
  it("lists history and live rows newest first, a live new_task replacing its history row", async () => {
    const s = setup({}, Promise.resolve({ tasks: [
      { task_id: "t1", from_name: "me", to_name: "bot", status: "queued", created_at: "2026-03-10T11:58:00Z", priority: "urgent" },
      { task_id: "t2", from_name: "<b>ann</b>", to_name: "bot", status: "completed", created_at: "2026-03-10T11:59:30Z" },
    ] }));
    await settle();
    act(() => {
      s.stream().onState?.("connected");
      s.stream().onEvent({ type: "ping" });
      s.stream().onEvent({ type: "new_task", task_id: "t1", from: "me", to: "bot", status: "running", _at: NOW });
    });
    expect(rows().map((r) => r.getAttribute("aria-label"))).toEqual(["me 发给 bot，执行中，刚刚", "<b>ann</b> 发给 bot，已完成，刚刚"]);
    expect(rows()[1].querySelector("b")).toBeNull();
    expect(screen.getByTestId("event-feed-status").textContent).toBe("实时连接中 · 最近 2 条任务 · 实时新增 1 条");
    fireEvent.click(rows()[0]);
    expect(s.onOpenChat).toHaveBeenCalledWith("bot", "t1");
    fireEvent.click(rows()[1]);
    expect(s.onOpenTask).toHaveBeenCalledWith("t2");
  });

  it("shows the failure body when history failed and the stream is down, without the token", async () => {
    const s = setup({}, Promise.reject(new Error("HTTP 502")));
    await settle();
    expect(screen.queryByTestId("event-feed-failed")).toBeNull();
    act(() => s.stream().onState?.("disconnected", "fetch http://hub/x?token=utsv_secret123456 failed"));
    const failed = screen.getByTestId("event-feed-failed");
    expect(failed.textContent).toContain("连接失败");
    expect(failed.textContent).toContain("正在自动重连…");
    expect(document.body.innerHTML).not.toContain("utsv_secret123456");
    expect(screen.getByTestId("event-feed-status").textContent).toBe("实时流已断开，正在重连… · 最近记录加载失败");
  });

  it("without a network opens no stream and says why", async () => {
    const s = setup({ cfg: { ...cfg, networkId: " " } }, Promise.reject(new Error("x")));
    await settle();
    expect(s.streams).toHaveLength(0);
    expect(screen.getByTestId("event-feed-failed").textContent).toContain("当前 hub 配置无 network_id — 无法订阅网络事件流");
  });

  it("shows loading, then the empty body", async () => {
    let resolve!: (v: unknown) => void;
    setup({}, new Promise((r) => (resolve = r)));
    expect(screen.getByText("正在加载最近的任务…")).toBeTruthy();
    resolve({ tasks: [] });
    await settle();
    expect(screen.getByTestId("event-feed-empty").textContent).toContain("最近没有任务流转");
  });

  it("closes the stream on unmount and ignores a late history", async () => {
    let resolve!: (v: unknown) => void;
    const s = setup({}, new Promise((r) => (resolve = r)));
    s.view.unmount();
    expect(s.streams[0].closed).toBe(true);
    resolve({ tasks: [{ task_id: "t" }] });
    await settle();
  });

  it("offers the lifecycle tab only when the Hub supports it", async () => {
    const render = vi.fn(() => <div data-testid="audit" />);
    setup({ lifecycleAudit: { supported: async () => true, render } });
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "节点生命周期审计" }));
    expect(screen.getByTestId("audit")).toBeTruthy();
    cleanup();
    setup({ lifecycleAudit: { supported: async () => false, render } });
    await settle();
    expect(screen.queryByRole("tab")).toBeNull();
  });
});
