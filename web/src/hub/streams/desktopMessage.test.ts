import { describe, expect, it } from "vitest";
import { consumeDesktopMessageEvent } from "./desktopMessage";

const account = { networkId: "n1", userId: "u1" };
const base = { type: "desktop_message", scope: "user", network_id: "n1", user_id: "u1", message_id: "m1", message: "hello" };
const consume = (event: unknown) => consumeDesktopMessageEvent(event, account);
const noticeOf = (event: unknown) => {
  const out = consume(event);
  return out.status === "present" ? out.notice : null;
};

describe("consumeDesktopMessageEvent", () => {
  it.each([
    ["not an object", "desktop_message", "unknown"],
    ["null", null, "unknown"],
    ["another text type", { type: "member_presence" }, "ignore"],
    ["a type that is not text", { type: 5 }, "unknown"],
    ["scope other than user", { ...base, scope: "agent" }, "unknown"],
    ["no scope", { ...base, scope: undefined }, "unknown"],
    ["a foreign network", { ...base, network_id: "n2" }, "unknown"],
    ["a foreign user", { ...base, user_id: "u2" }, "unknown"],
    ["no message id", { ...base, message_id: "  " }, "unknown"],
    ["no message and no attachment", { ...base, message: "\u0001 " }, "unknown"],
    ["no network or user named", { ...base, network_id: undefined, user_id: undefined }, "present"],
  ])("%s → %s", (_name, event, status) => expect(consume(event).status).toBe(status));

  // The account may not know its user id yet: a notice that names one must
  // not be lost for that.
  it.each([
    ["no user id known: taken", { networkId: "n1" }, "present"],
    ["an empty user id: taken", { networkId: "n1", userId: "" }, "present"],
    ["no user id known but another network: dropped", { networkId: "n2" }, "unknown"],
  ])("an account with %s", (_name, own, status) => expect(consumeDesktopMessageEvent(base, own).status).toBe(status));

  it("fills defaults and keeps the creation time", () => {
    expect(noticeOf({ ...base, severity: "fatal", created_at: "2026-01-01T00:00:00Z" })).toEqual({
      messageId: "m1",
      title: null,
      message: "hello",
      severity: "info",
      from: null,
      kind: "agent_message",
      createdAt: "2026-01-01T00:00:00Z",
    });
  });

  it.each([
    ["a Hub token in any case", "use UTSV_abc please", "use [redacted] please"],
    ["a node token", "ntsv_x.y-z done", "[redacted] done"],
    ["a token glued to a word stays", "xutsv_abc", "xutsv_abc"],
    ["control characters", "a\u0000b\u007fc\nd", "abcd"],
  ])("cleans %s", (_name, message, expected) => expect(noticeOf({ ...base, message })?.message).toBe(expected));

  it("cuts fields to their length", () => {
    const n = noticeOf({ ...base, title: "t".repeat(250), message: "m".repeat(10001), kind: "k".repeat(90) })!;
    expect([n.title!.length, n.message.length, n.kind.length]).toEqual([200, 10000, 80]);
  });

  it.each([
    ["only images", [{ file_id: "f1", mime: "image/png" }, { file_id: "f2", mime: "IMAGE/jpeg" }], "[图片]"],
    ["images known by their names", [{ file_id: "f1", name: "shot.PNG" }, { file_id: "f2", name: "a.heic", mime: "application/octet-stream" }], "[图片]"],
    ["a file named like no image", [{ file_id: "f1", name: "notes.txt" }], "[文件]"],
    ["an image and a file", [{ file_id: "f1", mime: "image/png" }, { file_id: "f2", mime: "application/pdf" }], "[文件]"],
    ["entries without file id do not count", [{ file_id: "", mime: "image/png" }, { mime: "text/plain" }], null],
  ])("without text: %s", (_name, attachments, expected) => {
    const meta = JSON.stringify({ attachments });
    expect(noticeOf({ ...base, message: "", meta })?.message ?? null).toBe(expected);
  });

  it("reads a task notice from meta", () => {
    expect(noticeOf({ ...base, meta: { task_notice: { requirement_id: " r1 ", seq: 3, network_id: "n1" } } })?.taskNotice).toEqual({
      requirementId: "r1",
      seq: 3,
      networkId: "n1",
    });
    expect(noticeOf({ ...base, meta: { task_notice: { requirement_id: "r1", seq: 0 } } })?.taskNotice).toEqual({
      requirementId: "r1",
      seq: null,
      networkId: null,
    });
    expect(noticeOf({ ...base, meta: { task_notice: { requirement_id: "" } } })?.taskNotice).toBeUndefined();
  });
});
