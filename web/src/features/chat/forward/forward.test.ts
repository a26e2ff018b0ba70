import { describe, expect, it } from "vitest";
import { bindForward } from "./binding";
import { createForwardController } from "./controller";
import { forwardKey, forwardLockName, forwardSourceHash, type ForwardOperation } from "./operation";
import { createForwardPersistence } from "./persistence";
import { forwardTargets, runForward, type ForwardDeps } from "./runForward";

const CONV = "profile:p::net:n::bot";

describe("forward key", () => {
  it.each([
    ["", "811c9dc5"],
    ["a", "e40c292c"],
  ])("hash of %j", (text, hash) => {
    expect(forwardSourceHash(text)).toBe(hash);
  });

  it("joins the conversation, the encoded target and an 8-digit hash", () => {
    expect(forwardKey(CONV, "ops/bot b", "a")).toBe(CONV + "::ops%2Fbot%20b::e40c292c");
    expect(forwardSourceHash("x")).toMatch(/^[0-9a-f]{8}$/);
  });
});

const op = (key: string, state: ForwardOperation["state"]): ForwardOperation => ({ key, conversationKey: CONV, target: "t", sourceHash: "h", requestId: "r", state });

describe("forward controller load", () => {
  it("drops unknown states, and a pending operation nobody holds becomes uncertain and is written", () => {
    const c = createForwardController();
    const writes: ForwardOperation[][] = [];
    c.init([op("a", "pending"), op("b", "pending"), op("c", "ambiguous"), { ...op("d", "pending"), state: "done" }, { state: "pending" }], (o) => writes.push(o), new Set([forwardLockName("b")]));
    expect(c.all().map((o) => [o.key, o.state])).toEqual([
      ["a", "ambiguous"],
      ["b", "pending"],
      ["c", "ambiguous"],
    ]);
    expect(writes).toHaveLength(1);
  });

  it("a clean load writes nothing", () => {
    const c = createForwardController();
    let writes = 0;
    c.init([op("c", "ambiguous")], () => writes++);
    expect(writes).toBe(0);
  });
});

function deps(replies: Array<Error | Record<string, unknown>>, extra: Partial<ForwardDeps> = {}) {
  const controller = createForwardController();
  controller.init([], () => {});
  const sends: Array<[string, string, string]> = [];
  let n = 0;
  const d: ForwardDeps = {
    controller,
    conversationKey: CONV,
    currentAlias: "bot",
    newRequestId: () => "dreq_" + String(++n).padStart(32, "0"),
    async send(target, text, requestId) {
      sends.push([target, text, requestId]);
      const r = replies.shift();
      if (!r || r instanceof Error) throw r ?? new Error("none");
      return r;
    },
    stillHere: () => true,
    ...extra,
  };
  return { d, controller, sends };
}

describe("forwarding", () => {
  it("sends each message with its own request id and deletes confirmed operations", async () => {
    const { d, controller, sends } = deps([{ ok: true, task_id: "1" }, { ok: true, task_id: "2" }]);
    const outcome = await runForward(d, "ops", [
      { text: "a", isReply: false },
      { text: "b", isReply: true },
    ]);
    expect(outcome).toEqual({ kind: "done", sent: 2, lastReply: { ok: true, task_id: "2" } });
    expect(new Set(sends.map((s) => s[2])).size).toBe(2);
    expect(controller.all()).toEqual([]);
  });

  it("an error leaves the operation uncertain and the same forward again sends nothing", async () => {
    const { d, controller, sends } = deps([new Error("HTTP 500")]);
    expect(await runForward(d, "ops", [{ text: "a", isReply: false }, { text: "b", isReply: false }])).toEqual({ kind: "uncertain", sent: 0, total: 2 });
    expect(controller.find(CONV, "ops", "a")?.state).toBe("ambiguous");
    expect(await runForward(d, "ops", [{ text: "a", isReply: false }])).toEqual({ kind: "alreadyForwarded", sent: 0, total: 1 });
    expect(sends).toHaveLength(1);
    controller.resetWithoutResend(controller.find(CONV, "ops", "a")!.key);
    expect(sends).toHaveLength(1);
    expect(controller.find(CONV, "ops", "a")).toBeUndefined();
  });

  it("an existing operation stops a selection part way", async () => {
    const { d, controller } = deps([{ ok: true }]);
    controller.begin(CONV, "ops", "b", () => "dreq_x");
    expect(await runForward(d, "ops", [{ text: "a", isReply: false }, { text: "b", isReply: false }, { text: "c", isReply: false }])).toEqual({
      kind: "alreadyForwarded",
      sent: 1,
      total: 3,
    });
  });

  it("a reply never goes back to its own conversation", async () => {
    const { d, sends } = deps([{ ok: true }]);
    expect(await runForward(d, "bot", [{ text: "r", isReply: true }])).toEqual({ kind: "replySameChat", sent: 0 });
    expect(sends).toEqual([]);
  });

  it("targets leave out the own agent only when a reply is forwarded", () => {
    const sessions = [{ alias: "bot" }, { alias: " ops " }, { alias: "" }, {}, { alias: "ops" }];
    expect(forwardTargets(sessions, "bot", true)).toEqual(["ops"]);
    expect(forwardTargets(sessions, "bot", false)).toEqual(["bot", "ops"]);
  });
});

describe("forward writes", () => {
  function file(failures: number) {
    let content: unknown[] = [];
    const state = { failures, saves: 0 };
    return {
      state,
      content: () => content,
      files: {
        loadForwardOperations: async () => content,
        saveForwardOperations: async (v: unknown[]) => {
          state.saves++;
          if (state.failures > 0) {
            state.failures--;
            throw new Error("disk");
          }
          content = v;
        },
      },
    };
  }

  it("a failed write is retried once when nothing newer was queued", async () => {
    const f = file(1);
    const p = createForwardPersistence("p", { files: f.files, locks: null, revisions: null });
    p.persist([op("a", "pending")]);
    expect(await p.drain()).toBe(true);
    expect(f.state.saves).toBe(2);
    expect(f.content()).toEqual([op("a", "pending")]);
  });

  it("a newer write carries the failed one's operations instead of a retry", async () => {
    const f = file(1);
    const p = createForwardPersistence("p", { files: f.files, locks: null, revisions: null });
    p.persist([op("a", "pending")]);
    p.persist([op("a", "ambiguous")]);
    expect(await p.drain()).toBe(true);
    expect(f.content()).toEqual([op("a", "ambiguous")]);
    expect(f.state.saves).toBe(2);
  });

  it("drain reports a write that keeps failing", async () => {
    const f = file(5);
    const p = createForwardPersistence("p", { files: f.files, locks: null, revisions: null });
    p.persist([op("a", "pending")]);
    expect(await p.drain()).toBe(false);
  });
});

describe("forward operations bound to a profile", () => {
  it("a forward another window is sending stays pending, one nobody sends is written back uncertain", async () => {
    const op = (target: string): ForwardOperation => ({ key: forwardKey(CONV, target, "x"), conversationKey: CONV, target, sourceHash: forwardSourceHash("x"), requestId: "r-" + target, state: "pending" });
    let content: unknown[] = [op("running"), op("crashed")];
    const held = new Set([forwardLockName(op("running").key)]);
    const files = {
      loadForwardOperations: async () => JSON.parse(JSON.stringify(content)) as unknown[],
      saveForwardOperations: async (v: unknown[]) => void (content = JSON.parse(JSON.stringify(v))),
    };
    const locks = {
      request: <T,>(_name: string, fn: () => Promise<T>) => fn(),
      query: async () => ({ held: [...held].map((name) => ({ name })) }),
    };
    const controller = createForwardController();
    const binding = await bindForward({ profileId: "p", controller, files, locks, revisions: null, listenStorage: () => () => {} });
    await binding.drain();
    const states = (ops: unknown[]) => (ops as ForwardOperation[]).map((o) => [o.target, o.state]);
    expect(states(controller.all())).toEqual([
      ["running", "pending"],
      ["crashed", "ambiguous"],
    ]);
    expect(states(content)).toEqual([
      ["running", "pending"],
      ["crashed", "ambiguous"],
    ]);
  });
});
