// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setActiveDmPeer, subscribeGroupChat, subscribeHumanDm } from "#/hub/channels";
import type { StreamHandlers } from "#/hub/streams/sse";
import { setLanguagePreference } from "#/i18n/translate";
import { UserStreamRouter, type UserStreamRouterProps } from "./UserStreamRouter";

const cfg = { serverUrl: "http://hub", token: "utsv_a", networkId: "n1" };
const due = {
  type: "desktop_message",
  scope: "user",
  network_id: "n1",
  message_id: "m1",
  kind: "task_due",
  from: "任务提醒",
  title: "<b>到期</b>",
  message: "<img src=x onerror=alert(1)>",
  meta: { task_notice: { requirement_id: "t7" } },
};

function setup(props: Partial<UserStreamRouterProps> = {}) {
  const streams: Array<{ cfg: typeof cfg; handlers: StreamHandlers; closed: boolean }> = [];
  const openStream = vi.fn((c: typeof cfg, handlers: StreamHandlers) => {
    const s = { cfg: c, handlers, closed: false };
    streams.push(s);
    return () => {
      s.closed = true;
    };
  });
  const acknowledge = vi.fn();
  const onOpenTask = vi.fn();
  const all: UserStreamRouterProps = { cfg, onOpenTask, acknowledge, openStream: openStream as never, ...props };
  const view = render(<UserStreamRouter {...all} />);
  const emit = (event: Record<string, unknown>) => act(() => streams[streams.length - 1].handlers.onEvent(event));
  return { streams, acknowledge, onOpenTask, view, emit, all };
}

afterEach(cleanup);

describe("UserStreamRouter", () => {
  it("shows a notice delivered twice as one toast, as plain text", () => {
    setLanguagePreference("zh");
    const s = setup();
    s.emit(due);
    s.emit(due);
    const toasts = screen.getAllByTestId("message-toast");
    expect(toasts).toHaveLength(1);
    expect(toasts[0].textContent).toContain("<img src=x onerror=alert(1)>");
    expect(toasts[0].querySelector("img, b")).toBeNull();
    expect(toasts[0].parentElement).toBe(document.body);
    expect(s.acknowledge.mock.calls.map((c) => c[2])).toEqual(["shown"]);
  });

  it("opening the task acknowledges it as opened and hands over its id", () => {
    setLanguagePreference("zh");
    const s = setup();
    s.emit(due);
    fireEvent.click(screen.getByText("查看任务"));
    expect(s.acknowledge.mock.calls.map((c) => c[2])).toEqual(["shown", "opened"]);
    expect(s.onOpenTask).toHaveBeenCalledWith("t7", expect.objectContaining({ messageId: "m1" }));
    expect(screen.queryByTestId("message-toast")).toBeNull();
  });

  it("reopens only when server, token or network change", () => {
    const s = setup();
    s.view.rerender(<UserStreamRouter {...s.all} cfg={{ ...cfg }} userId="u1" />);
    expect(s.streams).toHaveLength(1);
    s.view.rerender(<UserStreamRouter {...s.all} cfg={{ ...cfg, token: "utsv_b" }} />);
    expect(s.streams).toHaveLength(2);
    expect(s.streams[0].closed).toBe(true);
    s.view.unmount();
    expect(s.streams[1].closed).toBe(true);
  });

  it("tells the page's channels about group and direct messages; the open conversation's gets no toast", () => {
    const groups: unknown[] = [];
    const dms: unknown[] = [];
    const off = [subscribeGroupChat((e) => groups.push(e)), subscribeHumanDm((e) => dms.push(e))];
    setActiveDmPeer("u2");
    try {
      const s = setup();
      s.emit({ type: "group_message", group_id: "g1", message_id: "gm1", message: "hello" });
      const dm = { type: "desktop_message", scope: "user", network_id: "n1", kind: "human_dm", message: "hi" };
      s.emit({ ...dm, message_id: "d1", from_user_id: "u2" });
      expect(screen.queryByTestId("message-toast")).toBeNull();
      s.emit({ ...dm, message_id: "d2", from_user_id: "u3" });
      expect(screen.getAllByTestId("message-toast")).toHaveLength(1);
      expect(groups).toEqual([expect.objectContaining({ type: "group_message", group_id: "g1", text: "hello" })]);
      expect(dms).toEqual([expect.objectContaining({ message_id: "d1" }), expect.objectContaining({ message_id: "d2" })]);
    } finally {
      setActiveDmPeer(null);
      for (const f of off) f();
    }
  });

  it("opens nothing for a node token", () => {
    const s = setup({ cfg: { ...cfg, token: "ntsv_a" } });
    expect(s.streams).toHaveLength(0);
  });

  it("a disconnect drops the decisions' live state", () => {
    const onDisconnected = vi.fn();
    const s = setup({ sinks: { decisions: { onEvent: () => {}, onDisconnected } } });
    act(() => s.streams[0].handlers.onState?.("disconnected", "network error"));
    expect(onDisconnected).toHaveBeenCalledTimes(1);
  });
});
