// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ProviderCallResult } from "#/hub/opencodeV2Provider";
import { AuthFlowPoller } from "./authFlow";
import { authFlowFromAttempt, type AuthFlow } from "./integrations";

const ok = (attempt: Record<string, unknown>): ProviderCallResult => ({ ok: true, requestId: "r", result: { attempt }, executorNodeId: "n" });
const refused: ProviderCallResult = { ok: false, error: "网络请求失败" };

// Runs a command flow against scripted status replies on a fake clock that
// moves by the poll interval at each sleep.
async function drive(first: AuthFlow, replies: ProviderCallResult[], abortAfter?: number) {
  let clock = 0;
  const asked: string[] = [];
  const seen: string[] = [];
  const stop = new AbortController();
  const poller = new AuthFlowPoller({
    status: async (id) => {
      asked.push(id);
      if (abortAfter !== undefined && asked.length >= abortAfter) stop.abort();
      return replies.shift() ?? ok({ id, status: "pending" });
    },
    sleep: async (ms) => {
      clock += ms;
    },
    now: () => clock,
  });
  const last = await poller.run(first, (f) => seen.push(f.state), stop.signal);
  return { last, asked: asked.length, seen, clock };
}

const started = authFlowFromAttempt({ attempt: { id: "cmd_1", status: "pending", instructions: "claude setup-token", expiresAt: 10000 } }, 0)!;

describe("command sign-in flow", () => {
  it("reads the start reply as a pending flow with the node's instructions and a countdown", () => {
    expect(started).toEqual({ state: "pending", attemptID: "cmd_1", needsCode: false, expiresAt: 10000, leftMs: 10000, instructions: "claude setup-token" });
  });

  it.each([
    ["completes after a pending read", [ok({ id: "cmd_1", status: "pending" }), ok({ id: "cmd_1", status: "completed" })], "completed", 2, ["pending", "completed"]],
    ["a failed status read is asked again, not taken as the end", [refused, ok({ id: "cmd_1", status: "succeeded" })], "completed", 2, ["completed"]],
    ["a reply for another attempt is ignored", [ok({ id: "cmd_9", status: "completed" }), ok({ id: "cmd_1", status: "failed", error: "exit 1" })], "failed", 2, ["failed"]],
    ["cancelled on the node", [ok({ id: "cmd_1", status: "canceled" })], "cancelled", 1, ["cancelled"]],
    ["the node's own expiry", [ok({ id: "cmd_1", status: "expired" })], "expired", 1, ["expired"]],
  ])("%s", async (_name, replies, state, asked, seen) => {
    const run = await drive(started, replies);
    expect([run.last.state, run.asked, run.seen]).toEqual([state, asked, seen]);
  });

  it("expires on its own clock when the node keeps answering pending", async () => {
    const run = await drive(started, []);
    // 2 s polls: asked at 2, 4, 6 and 8 s; at 10 s the countdown is over.
    expect([run.last.state, run.asked, run.clock, run.seen.at(-1)]).toEqual(["expired", 4, 10000, "expired"]);
  });

  it("stops quietly when the form goes away, leaving the flow as it was", async () => {
    const run = await drive(started, [], 1);
    expect([run.last.state, run.asked, run.seen]).toEqual(["pending", 1, []]);
  });
});
