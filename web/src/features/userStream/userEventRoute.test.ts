import { describe, expect, it, vi } from "vitest";
import { noUserStreamSinks, routeUserEvent, SeenNoticeIds, type UserStreamSinks } from "./userEventRoute";

const account = { networkId: "n1", userId: "u1" };
const notice = (id: string, extra: Record<string, unknown> = {}) => ({
  type: "desktop_message",
  scope: "user",
  network_id: "n1",
  message_id: id,
  message: "hi",
  ...extra,
});

function setup(overrides: Partial<UserStreamSinks> = {}) {
  const log: string[] = [];
  const sinks: UserStreamSinks = {
    ...noUserStreamSinks,
    decisions: { onEvent: (e) => log.push(`decisions:${String(e.type)}`), onDisconnected: () => {} },
    publishPresence: (p) => log.push(`presence:${p.user_id}:${p.online}`),
    publishGroupEvent: (e) => e.type === "group_message" && log.push("group") > 0,
    refreshNotifications: () => log.push("refresh"),
    publishDirectMessage: (e, n) => log.push(`dm:${String(e.from_user_id ?? n.from)}`),
    publishSystemNotice: (n) => log.push(`system:${n.messageId}`),
    acknowledge: (n, action) => log.push(`ack:${n.messageId}:${action}`),
    showToast: (n) => log.push(`toast:${n.messageId}`),
    ...overrides,
  };
  const seen = new SeenNoticeIds();
  return { log, route: (e: Record<string, unknown>) => routeUserEvent(e, account, seen, sinks) };
}

describe("routeUserEvent", () => {
  it.each([
    ["member presence ends at the member lists", { type: "member_presence", member_user_id: " u2 ", online: true }, ["decisions:member_presence", "presence:u2:true"]],
    ["presence without a boolean falls through", { type: "member_presence", member_user_id: "u2", online: "yes" }, ["decisions:member_presence"]],
    ["a group event ends at the group channel", { type: "group_message" }, ["decisions:group_message", "group"]],
    ["a plain notice is acknowledged and shown", notice("m1"), ["decisions:desktop_message", "refresh", "ack:m1:shown", "toast:m1"]],
    [
      "a due reminder is published as a system notice",
      notice("m2", { kind: "task_due", from: "任务提醒" }),
      ["decisions:desktop_message", "refresh", "system:m2", "ack:m2:shown", "toast:m2"],
    ],
    ["a notice for another network is dropped", notice("m3", { network_id: "n2" }), ["decisions:desktop_message"]],
  ])("%s", (_name, event, expected) => {
    const s = setup();
    s.route(event);
    expect(s.log).toEqual(expected);
  });

  it("a direct message from the open conversation is published and not shown", () => {
    const s = setup({ openDirectPeer: () => "ann" });
    s.route(notice("d1", { kind: "human_dm", from: "ann" }));
    s.route(notice("d2", { kind: "human_dm", from: "bob" }));
    expect(s.log.filter((l) => !l.startsWith("decisions"))).toEqual(["refresh", "dm:ann", "refresh", "dm:bob", "ack:d2:shown", "toast:d2"]);
  });

  // The open conversation is known by the peer's user id; the Hub names the
  // sender by id beside the name it shows.
  it.each([
    ["the sender's id", { from_user_id: "u2", from: "Ann" }, []],
    ["only the sender's id", { from_user_id: "u2" }, []],
    ["another sender with the same name", { from_user_id: "u3", from: "Ann" }, ["toast:d1"]],
  ])("a direct message matched to the open conversation by %s", (_name, sender, toasts) => {
    const s = setup({ openDirectPeer: () => "u2" });
    s.route(notice("d1", { kind: "human_dm", ...sender }));
    expect(s.log.filter((l) => l.startsWith("dm:") || l.startsWith("toast"))).toEqual([`dm:${sender.from_user_id}`, ...toasts]);
  });

  it("a repeated notice is shown once", () => {
    const s = setup();
    s.route(notice("m1"));
    s.route(notice("m1"));
    expect(s.log.filter((l) => l.startsWith("toast"))).toEqual(["toast:m1"]);
  });

  it("a failing consumer does not stop the toast", () => {
    const showToast = vi.fn();
    const s = setup({
      refreshNotifications: () => {
        throw new Error("x");
      },
      showToast,
    });
    s.route(notice("m1"));
    expect(showToast).toHaveBeenCalledTimes(1);
  });
});

describe("SeenNoticeIds", () => {
  it("forgets the oldest id once the 201st arrives", () => {
    const seen = new SeenNoticeIds();
    for (let i = 1; i <= 200; i++) seen.remember(`m${i}`);
    expect(seen.remember("m1")).toBe(false);
    expect(seen.remember("m201")).toBe(true);
    expect(seen.remember("m1")).toBe(true);
    expect(seen.remember("m3")).toBe(false);
    expect(seen.remember("m201")).toBe(false);
  });
});
