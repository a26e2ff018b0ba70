// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import type { NodeLiveStatus, RestartResult } from "#/hub/nodeSecrets/chatApply";
import { chatApplyRunOf, sessionLiveStatus, startChatSecretApply, stopChatSecretApplies, subscribeChatApplyRuns, type ChatApplyCalls } from "./autoApply";

afterEach(() => stopChatSecretApplies());

describe("a status row as the node's live status", () => {
  it.each<[string, Record<string, unknown> | null, NodeLiveStatus | null]>([
    ["the word trimmed and lower-cased, none in flight", { status: " Idle " }, { status: "idle", requestsInFlight: 0 }],
    ["the requests it still holds", { status: "online", in_flight_count: 2 }, { status: "online", requestsInFlight: 2 }],
    ["a count that is no whole number is not taken as none", { status: "online", in_flight_count: "0" }, { status: "online", requestsInFlight: 1 }],
    ["a negative count neither", { status: "online", in_flight_count: -1 }, { status: "online", requestsInFlight: 1 }],
    ["no row", null, null],
  ])("%s", (_name, session, expected) => {
    expect(sessionLiveStatus(session)).toEqual(expected);
  });
});

// Calls on virtual time: restarts and status reads answered in turn, the last repeated.
function fakeCalls(restarts: RestartResult[], statuses: NodeLiveStatus[]) {
  const seen = { restarts: 0, reads: 0, slept: 0 };
  const calls: ChatApplyCalls = {
    restart: async () => restarts[Math.min(seen.restarts++, restarts.length - 1)],
    readStatus: async () => statuses[Math.min(seen.reads++, statuses.length - 1)],
    sleep: async (ms) => void (seen.slept += ms),
  };
  return { calls, seen };
}

const settled = async () => {
  for (let i = 0; i < 50; i++) await Promise.resolve();
};

describe("the apply of a secret saved from a conversation", () => {
  it("restarts a node that takes keys at its next start, and ends applied once it is back and idle", async () => {
    const fake = fakeCalls([{ ok: true }], [{ status: "idle", requestsInFlight: 0 }]);
    const states: string[] = [];
    const stop = subscribeChatApplyRuns(() => states.push(chatApplyRunOf("k1")?.state ?? "none"));
    startChatSecretApply("k1", "next_start", "codex", fake.calls);
    await settled();
    stop();
    expect(states).toEqual(["idle", "applying", "restarting", "applied"]);
    expect(fake.seen.restarts).toBe(1);
  });

  it("runs once per saved request: a card that comes back starts nothing new", async () => {
    const fake = fakeCalls([{ ok: true }], [{ status: "idle" }]);
    startChatSecretApply("k2", "next_start", "codex", fake.calls);
    startChatSecretApply("k2", "next_start", "codex", fake.calls);
    await settled();
    expect(fake.seen.restarts).toBe(1);
    expect(chatApplyRunOf("k2")).toEqual({ state: "applied", alias: "codex", hot: false });
  });

  it("waits without a restart for a node that applies the key itself once idle", async () => {
    const fake = fakeCalls([{ ok: true }], [{ status: "working" }, { status: "idle" }]);
    startChatSecretApply("k3", "hot_pending_idle", "codex", fake.calls);
    await settled();
    expect(chatApplyRunOf("k3")).toEqual({ state: "applied", alias: "codex", hot: true });
    expect(fake.seen.restarts).toBe(0);
  });

  it("tells the manual command when the node refuses a remote restart", async () => {
    const fake = fakeCalls([{ ok: false, error: "adopted_restart_requires_daemon" }], []);
    startChatSecretApply("k4", "next_start", "codex", fake.calls);
    await settled();
    expect(chatApplyRunOf("k4")?.state).toBe("manual");
  });

  it("ends every run on sign-out, with no state told after it", async () => {
    let release: (v: RestartResult) => void = () => {};
    const calls: ChatApplyCalls = { restart: () => new Promise((r) => (release = r)), readStatus: async () => ({ status: "idle" }), sleep: async () => {} };
    startChatSecretApply("k5", "next_start", "codex", calls);
    expect(chatApplyRunOf("k5")?.state).toBe("applying");
    stopChatSecretApplies();
    release({ ok: true });
    await settled();
    expect(chatApplyRunOf("k5")).toBeNull();
  });
});
