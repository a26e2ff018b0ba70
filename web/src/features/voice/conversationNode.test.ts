import { afterEach, describe, expect, it, vi } from "vitest";
import type { HubConfig } from "#/hub/config";
import { hubCaches } from "#/hub/nodes/cache";
import { conversationNodeId, nodeMovedOff, watchConversationNode } from "./conversationNode";

const cfg = { serverUrl: "http://hub.test", token: "tok", networkId: "net-1" } as HubConfig;

afterEach(() => {
  vi.useRealTimers();
  hubCaches.clear();
});

describe("whether the conversation left the call's node", () => {
  it.each([
    ["n1", "n1", false],
    ["n1", "n2", true],
    // Not known (yet, or the read failed): the call goes on.
    ["n1", "", false],
  ])("call on %j, conversation on %j: %s", (call, now, moved) => {
    expect(nodeMovedOff(call, now)).toBe(moved);
  });

  it("takes the Hub session's node before the node record's", () => {
    expect(conversationNodeId(cfg, "bot")).toBe("");
    hubCaches.storeNodes(cfg, [{ node_id: "n-record", alias: "bot" }], false);
    expect(conversationNodeId(cfg, "bot")).toBe("n-record");
    hubCaches.storeSessions(cfg, [{ alias: "bot", node_id: " n-session ", network_id: "net-1" }]);
    expect(conversationNodeId(cfg, "bot")).toBe("n-session");
  });
});

describe("watching the conversation's node during a call", () => {
  it("ends the call once, when a fresh read shows another node, and survives failed reads", async () => {
    vi.useFakeTimers();
    let node = "n1";
    let fail = true;
    const refresh = vi.fn(() => (fail ? Promise.reject(new Error("offline")) : Promise.resolve(null)));
    const moved = vi.fn();
    const stop = watchConversationNode(cfg, "bot", "n1", moved, { refresh, current: () => node, everyMs: 1000 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(moved).not.toHaveBeenCalled();
    fail = false;
    refresh.mockImplementation(() => {
      node = "n2";
      return Promise.resolve(null);
    });
    await vi.advanceTimersByTimeAsync(1000);
    expect(moved).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(3000);
    expect(moved).toHaveBeenCalledTimes(1);
    stop();
  });

  it("is silent after it is stopped", async () => {
    vi.useFakeTimers();
    const moved = vi.fn();
    const stop = watchConversationNode(cfg, "bot", "n1", moved, { refresh: () => Promise.resolve(null), current: () => "n2", everyMs: 1000 });
    stop();
    await vi.advanceTimersByTimeAsync(5000);
    expect(moved).not.toHaveBeenCalled();
  });
});
