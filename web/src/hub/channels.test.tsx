// @vitest-environment happy-dom
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { runClearMemoryCacheHooks } from "./caches/hooks";
import {
  activeDmPeer,
  emitGroupChat,
  emitMemberPresence,
  groupNameFor,
  rememberGroupName,
  setActiveDmPeer,
  setActiveGroup,
  subscribeGroupChat,
  subscribeMemberPresence,
  useActiveDmPeer,
  useActiveGroupId,
} from "./channels";
import type { GroupEvent } from "./conversationModels";

const read: GroupEvent = { type: "group_read", group_id: "g1", last_read_seq: 3, unread: 0 };

afterEach(() => {
  setActiveGroup(null);
  setActiveDmPeer(null);
});

describe("channels", () => {
  it("deliver to every listener despite one that throws, and stop after unsubscribing", () => {
    const seen: string[] = [];
    const offA = subscribeGroupChat(() => {
      throw new Error("broken screen");
    });
    const offB = subscribeGroupChat((e) => seen.push(e.group_id));
    emitGroupChat(read);
    offB();
    emitGroupChat(read);
    offA();
    expect(seen).toEqual(["g1"]);
  });

  it("keep presence listeners apart from group listeners", () => {
    const group = vi.fn();
    const off = subscribeGroupChat(group);
    const person = vi.fn();
    const offPerson = subscribeMemberPresence(person);
    emitMemberPresence({ user_id: "u1", online: true, last_seen_at: null });
    expect(group).not.toHaveBeenCalled();
    expect(person).toHaveBeenCalledWith({ user_id: "u1", online: true, last_seen_at: null });
    off();
    offPerson();
  });

  it("re-render a view only when the open conversation changes", () => {
    let renders = 0;
    const group = renderHook(() => {
      renders++;
      return useActiveGroupId();
    });
    const peer = renderHook(() => useActiveDmPeer());
    expect(group.result.current).toBeNull();
    act(() => setActiveGroup("g1"));
    expect(group.result.current).toBe("g1");
    const after = renders;
    act(() => setActiveGroup("g1"));
    expect(renders).toBe(after);
    act(() => setActiveDmPeer(""));
    expect(peer.result.current).toBeNull();
    act(() => setActiveDmPeer("u2"));
    expect([peer.result.current, activeDmPeer()]).toEqual(["u2", "u2"]);
  });

  it("remember group names until the memory caches are cleared", () => {
    rememberGroupName("g1", "研发");
    rememberGroupName("g2", "");
    expect([groupNameFor("g1"), groupNameFor("g2")]).toEqual(["研发", undefined]);
    runClearMemoryCacheHooks();
    expect(groupNameFor("g1")).toBeUndefined();
  });
});
