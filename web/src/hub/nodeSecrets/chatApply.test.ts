// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  RestartCountdown,
  chatSecretApplyText,
  chatSecretCardStatusText,
  isChatSecretSavedLocally,
  markChatSecretSavedLocally,
  runChatSecretAutoApply,
  type ChatApplyDeps,
  type NodeLiveStatus,
  type RestartResult,
} from "./chatApply";

beforeEach(() => setLanguagePreference("zh"));

const busy: NodeLiveStatus = { status: "working" };
const idle: NodeLiveStatus = { status: "idle" };

// Runs the machine on virtual time: `statuses` answers the reads in turn
// (the last repeated), `restarts` the restart calls.
async function apply(activation: ChatApplyDeps["activation"], statuses: NodeLiveStatus[], restarts: RestartResult[], abortAtMs?: number) {
  let clock = 0;
  let reads = 0;
  let restartCalls = 0;
  const states: string[] = [];
  const controller = new AbortController();
  const final = await runChatSecretAutoApply({
    activation,
    signal: controller.signal,
    sleep: async (ms) => {
      clock += ms;
      if (abortAtMs !== undefined && clock >= abortAtMs) controller.abort();
    },
    readStatus: async () => statuses[Math.min(reads++, statuses.length - 1)],
    restart: async () => restarts[Math.min(restartCalls++, restarts.length - 1)],
    onState: (s) => states.push(s),
  });
  return { final, states, reads, restartCalls, clock };
}

describe("applying a secret saved from a chat", () => {
  it.each<[string, ChatApplyDeps["activation"], NodeLiveStatus[], RestartResult[], string, string[]]>([
    ["shadowed", "shadowed", [], [], "shadowed", ["shadowed"]],
    ["applied live", "hot_applied", [], [], "applied", ["applied"]],
    ["applied when the busy node turns idle", "hot_pending_idle", [busy, busy, idle], [], "applied", ["waiting_idle", "applied"]],
    ["restarted and back idle", "next_start", [busy, idle], [{ ok: true }], "applied", ["applying", "restarting", "applied"]],
    ["restarted and never back", "next_start", [{ status: "offline" }], [{ ok: true }], "unconfirmed", ["applying", "restarting", "unconfirmed"]],
    ["refused a restart", "next_start", [], [{ ok: false, error: "unsupported" }], "manual", ["applying", "manual"]],
    [
      "busy, then idle, then restarted",
      "next_start",
      [busy, idle, idle],
      [{ ok: false, error: "node_busy_in_flight" }, { ok: true }],
      "applied",
      ["applying", "waiting_idle", "restarting", "applied"],
    ],
    [
      "busy, then refused",
      "next_start",
      [idle],
      [{ ok: false, error: "node_busy_in_flight" }, { ok: false, error: "forbidden" }],
      "manual",
      ["applying", "waiting_idle", "manual"],
    ],
    ["idle but with requests in flight", "hot_pending_idle", [{ status: "idle", requestsInFlight: 1 }], [], "unconfirmed", ["waiting_idle", "unconfirmed"]],
  ])("%s", async (_name, activation, statuses, restarts, final, states) => {
    const run = await apply(activation, statuses, restarts);
    expect(run.final).toBe(final);
    expect(run.states).toEqual(states);
  });

  it("gives up on a node that stays busy for 200 polls three seconds apart", async () => {
    const run = await apply("hot_pending_idle", [busy], []);
    expect(run).toMatchObject({ final: "unconfirmed", reads: 200, clock: 600000 });
  });

  it("waits 2.5 s after a restart and reads at most ten times two seconds apart", async () => {
    const run = await apply("next_start", [busy], [{ ok: true }]);
    expect(run).toMatchObject({ final: "unconfirmed", reads: 10, clock: 2500 + 9 * 2000 });
  });

  it("ends aborted with no state told after the signal", async () => {
    const run = await apply("hot_pending_idle", [busy], [], 9000);
    expect(run.final).toBe("aborted");
    expect(run.states).toEqual(["waiting_idle"]);
    expect(run.reads).toBe(2);
  });

  it.each<[string, string, string | undefined, boolean, string, string]>([
    ["manual with an alias", "manual", "worker", false, "保存好了。该节点不支持远程重启，请手动执行：ravo node start worker", "已保存，需手动重启节点生效：ravo node start worker"],
    ["manual without an alias", "manual", undefined, false, "保存好了。该节点不支持远程重启，请手动执行：到节点所在的机器上重启该节点", "已保存，需手动重启节点生效：到节点所在的机器上重启该节点"],
    ["waiting after a live answer", "waiting_idle", "w", true, "节点正在干活，做完这件事后自动生效", "已保存，节点空闲后生效"],
    ["waiting for a restart", "waiting_idle", "w", false, "节点正在干活，做完这件事后自动生效", "节点正在忙碌，空闲后自动重启生效"],
    ["idle", "idle", "w", false, "", "已保存"],
  ])("texts when %s", (_name, state, alias, hot, chat, card) => {
    expect(chatSecretApplyText(state as never, alias)).toBe(chat);
    expect(chatSecretCardStatusText(state as never, alias, hot)).toBe(card);
  });

  it("remembers secrets saved from a chat per Hub, network, node, key and request", () => {
    const saved = { serverUrl: "https://hub/", networkId: "n", nodeId: "node_a", key: "GH_TOKEN", requestId: "r1" };
    markChatSecretSavedLocally(saved);
    expect(isChatSecretSavedLocally({ ...saved, serverUrl: "https://hub" })).toBe(true);
    expect(isChatSecretSavedLocally({ ...saved, requestId: undefined })).toBe(false);
    expect(isChatSecretSavedLocally({ ...saved, nodeId: "node_b" })).toBe(false);
  });
});

describe("the restart countdown", () => {
  function countdown(result: RestartResult | Promise<RestartResult>) {
    let tick: () => void = () => {};
    let stopped = 0;
    let restarts = 0;
    const c = new RestartCountdown({
      alias: "worker",
      restart: async () => {
        restarts += 1;
        return result;
      },
      every: (_ms, fn) => {
        tick = fn;
        return () => (stopped += 1);
      },
    });
    return { c, tick: () => tick(), restarts: () => restarts, stopped: () => stopped };
  }

  it("counts down from five once a second and restarts at zero", async () => {
    const { c, tick, restarts } = countdown({ ok: true });
    expect(c.countdownText()).toBe("（剩余 5 秒）");
    for (let i = 0; i < 4; i++) tick();
    expect(c.snapshot).toEqual({ kind: "counting", remaining: 1 });
    tick();
    await Promise.resolve();
    await Promise.resolve();
    expect(restarts()).toBe(1);
    expect(c.snapshot).toEqual({ kind: "done", choice: { kind: "sent" } });
    tick();
    expect(restarts()).toBe(1);
  });

  it("restarts at once on request and tells a busy node apart", async () => {
    const { c, restarts } = countdown({ ok: false, error: "node_busy_in_flight" });
    await c.restartNow();
    await c.restartNow();
    expect(restarts()).toBe(1);
    expect(c.snapshot).toEqual({ kind: "done", choice: { kind: "busy" } });
  });

  it("cancelled, it stops ticking and leaves the manual command", () => {
    const { c, tick, restarts, stopped } = countdown({ ok: true });
    c.cancel();
    tick();
    expect(stopped()).toBe(1);
    expect(restarts()).toBe(0);
    expect(c.snapshot).toEqual({ kind: "done", choice: { kind: "manual", alias: "worker" } });
  });
});
