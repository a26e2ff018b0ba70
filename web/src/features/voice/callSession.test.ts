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

describe("CallSession stop review", () => {
  // A sent task that reached its running turn, and the answer the control
  // request gets.
  async function running(control: CallDeps["control"], turn: Partial<TaskState> = { threadId: "th1", turnId: "tu1" }) {
    const time = manualClock();
    const controls: unknown[] = [];
    const sent: string[] = [];
    const s = new CallSession({
      clock: time.clock,
      recognize: async () => ({ ok: true, text: "" }),
      submit: async (text) => (sent.push(text), { kind: "sent", taskId: "t1", queued: false }),
      inspect: async () => ({ status: "running", consumed: true, ...turn }),
      newRequestId: () => "req-1",
      control: control && (async (task, op) => (controls.push([task.id, task.threadId, task.turnId, op]), control(task, op))),
    });
    s.handleText("整理周报");
    await time.advance(1500);
    await time.advance(550);
    return { s, time, controls, sent };
  }

  it("opens on “停止任务”, and only a tap sends the interrupt for the task's turn", async () => {
    const { s, controls } = await running(async () => "applied");
    expect(s.snapshot().task).toMatchObject({ delivery: "working", threadId: "th1", turnId: "tu1" });
    s.handleText("停止任务");
    expect(s.snapshot()).toMatchObject({ stopReview: true, notice: "call.stopReview" });
    // Words heard meanwhile neither stop the task nor become an instruction.
    s.handleText("确认");
    s.handleText("好的停吧");
    expect(s.snapshot()).toMatchObject({ stopReview: true, notice: "call.stopReview", pending: "" });
    expect(controls).toEqual([]);
    await s.confirmStop();
    expect(controls).toEqual([["t1", "th1", "tu1", "interrupt"]]);
    expect(s.snapshot()).toMatchObject({ stopReview: false, notice: "call.stopAck" });
  });

  it.each([
    ["changed", "call.controlExpired"],
    ["unknown", "call.controlUnknown"],
  ] as const)("a control answer of %s reads %s", async (answer, notice) => {
    const { s } = await running(async () => answer);
    s.openStopReview();
    await s.confirmStop();
    expect(s.snapshot()).toMatchObject({ stopReview: false, notice });
  });

  it("a failed control request is not taken as a stop", async () => {
    const { s } = await running(async () => Promise.reject(new Error("offline")));
    s.openStopReview();
    await s.confirmStop();
    expect(s.snapshot().notice).toBe("call.controlUnknown");
  });

  it.each([
    ["“取消”", "取消"],
    ["“继续执行”", "继续执行"],
  ])("%s keeps the task running", async (_name, words) => {
    const { s, controls } = await running(async () => "applied");
    s.handleText("停止任务");
    s.handleText(words);
    expect(s.snapshot()).toMatchObject({ stopReview: false, notice: "call.keepWorking" });
    expect(controls).toEqual([]);
  });

  it("“挂断” during the review ends the call without stopping the task", async () => {
    const { s, controls } = await running(async () => "applied");
    s.handleText("停止任务");
    s.handleText("挂断");
    expect(s.snapshot().ended).toBe(true);
    expect(controls).toEqual([]);
  });

  it.each([
    ["a turn that is not known yet", { threadId: null, turnId: null }, async () => "applied" as const],
    ["a Hub without voice control", { threadId: "th1", turnId: "tu1" }, undefined],
  ])("points to the chat for %s", async (_name, turn, control) => {
    const { s } = await running(control, turn);
    s.handleText("停止任务");
    expect(s.snapshot()).toMatchObject({ stopReview: false, notice: "call.stopInChat" });
  });

  it("nothing is sent while the review is open", async () => {
    const { s, time, sent } = await running(async () => "applied");
    s.handleText("停止任务");
    s.sendNow();
    await time.advance(5000);
    expect(sent).toEqual(["整理周报"]);
  });
});
