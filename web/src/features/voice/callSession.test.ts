import { describe, expect, it } from "vitest";
import { CallSession, outcomeOf, taskTitle, type CallDeps, type SubmitResult, type TaskState } from "./callSession";

// A clock the test moves by hand.
function manualClock() {
  let now = 0;
  let timers: Array<{ at: number; fn: () => void; id: number }> = [];
  let next = 1;
  return {
    clock: {
      setTimeout: (fn: () => void, ms: number) => {
        const id = next++;
        timers.push({ at: now + ms, fn, id });
        return id;
      },
      clearTimeout: (id: unknown) => void (timers = timers.filter((t) => t.id !== id)),
    },
    async advance(ms: number) {
      now += ms;
      for (;;) {
        const due = timers.filter((t) => t.at <= now).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((t) => t !== due);
        due.fn();
        await Promise.resolve();
        await Promise.resolve();
      }
      await new Promise((r) => setTimeout(r, 0));
    },
  };
}

function session(submit: SubmitResult = { kind: "sent", taskId: "t1", queued: false }, states: TaskState[] = []) {
  const time = manualClock();
  const sent: string[] = [];
  const outcomes: unknown[] = [];
  const deps: CallDeps = {
    clock: time.clock,
    recognize: async () => ({ ok: true, text: "" }),
    submit: async (text) => {
      sent.push(text);
      return submit;
    },
    inspect: async () => states.shift() ?? null,
    newRequestId: () => "req-1",
    onHangUp: (o) => outcomes.push(o),
  };
  return { s: new CallSession(deps), time, sent, outcomes };
}

describe("CallSession", () => {
  it("sends the instruction 1 500 ms after the last words, not before", async () => {
    const { s, time, sent } = session();
    s.handleText("请帮我看一下日志");
    await time.advance(1499);
    expect(sent).toEqual([]);
    await time.advance(1);
    expect(sent).toEqual(["请帮我看一下日志"]);
    expect(s.snapshot().task).toMatchObject({ id: "t1", delivery: "submitted" });
  });

  it("“取消” within the grace time keeps the instruction unsent", async () => {
    const { s, time, sent } = session();
    s.handleText("帮我部署到生产");
    await time.advance(800);
    s.handleText("取消");
    await time.advance(5000);
    expect(sent).toEqual([]);
    expect(s.snapshot().pending).toBe("");
  });

  it("more words join the pending instruction and restart the grace time", async () => {
    const { s, time, sent } = session();
    s.handleText("看一下日志");
    await time.advance(1000);
    s.handleText("只看今天的");
    await time.advance(1000);
    expect(sent).toEqual([]);
    await time.advance(500);
    expect(sent).toEqual(["看一下日志\n只看今天的"]);
  });

  it("a dangerous instruction is never confirmed by voice", async () => {
    const { s, sent } = session();
    s.handleText("帮我部署到生产");
    s.handleText("确认发送。");
    await Promise.resolve();
    expect(sent).toEqual([]);
    expect(s.snapshot().notice).toBe("call.tapReview");
  });

  it("an answer for another recipient is uncertain: not tracked, never resent", async () => {
    const { s, time, sent } = session({ kind: "uncertain", taskId: "t9" });
    s.handleText("看一下日志");
    await time.advance(1500);
    await time.advance(10_000);
    expect(sent.length).toBe(1);
    expect(s.snapshot().notice).toBe("call.uncertain");
    s.hangUp();
    expect(outcomeOf(s.snapshot().task)?.key).toBe("call.outcome.unverified");
  });

  it("tracks the task until it ends and hangs up with its outcome", async () => {
    const { s, time, outcomes } = session({ kind: "sent", taskId: "t1", queued: false }, [{ status: "running", consumed: true }, { status: "completed", result: "日志正常" }]);
    s.handleText("看一下日志");
    await time.advance(1500);
    await time.advance(550);
    expect(s.snapshot().task?.delivery).toBe("working");
    await time.advance(1000);
    expect(s.snapshot().task?.delivery).toBe("reply");
    s.handleText("挂断");
    expect(outcomes).toEqual([{ key: "call.outcome.reply", taskId: "t1" }]);
    expect(s.snapshot().ended).toBe(true);
  });

  it("reads the reply once, not while quiet, again on replay, and stops reading when the call ends", async () => {
    const spoken: string[] = [];
    const events: string[] = [];
    const { s, time } = session({ kind: "sent", taskId: "t1", queued: false }, [{ status: "completed", result: "日志正常" }, { status: "completed", result: "日志正常" }]);
    Object.assign((s as unknown as { deps: CallDeps }).deps, {
      speakReply: (text: string) => spoken.push(text),
      interruptSpeaking: () => events.push("interrupt"),
      stopSpeaking: () => events.push("stop"),
    });
    s.handleText("别说了");
    expect(s.snapshot().quiet).toBe(true);
    s.setQuiet(false);
    s.handleText("看一下日志");
    await time.advance(1500);
    await time.advance(550);
    expect(spoken).toEqual(["日志正常"]);
    s.handleText("停一下");
    expect(s.snapshot().notice).toBe("call.interrupted");
    s.setQuiet(true);
    s.handleText("重听");
    expect(spoken).toEqual(["日志正常", "日志正常"]);
    s.handleText("挂断");
    expect(events).toEqual(["interrupt", "interrupt", "interrupt", "interrupt", "stop"]);
  });

  it.each([
    ["answered in words only", { kind: "answered" } as SubmitResult, { pending: "", notice: null, task: null }],
    ["the agent moved to another node", { kind: "changed" } as SubmitResult, { pending: "看一下日志", notice: "call.changed", task: null }],
  ])("a send %s", async (_name, result, expected) => {
    const { s, time } = session(result);
    s.handleText("看一下日志");
    await time.advance(1500);
    expect(s.snapshot()).toMatchObject(expected);
  });

  it("a declined send keeps the text pending", async () => {
    const { s, time } = session({ kind: "declined" });
    s.handleText("看一下日志");
    await time.advance(1500);
    expect(s.snapshot()).toMatchObject({ pending: "看一下日志", notice: "call.declined", task: null });
  });
});

describe("taskTitle", () => {
  it.each([
    ["a  b\n c", "a b c"],
    ["x".repeat(85), "x".repeat(85)],
    ["x".repeat(86), "x".repeat(84) + "…"],
  ])("%s", (text, title) => {
    expect(taskTitle(text)).toBe(title);
  });
});
