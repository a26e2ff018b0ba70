import { describe, expect, it } from "vitest";
import { CallSession, outcomeNoticeMs, outcomeOf, sendReceipt, taskTitle, type CallDeps, type SubmitResult, type TaskState } from "./callSession";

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
      control: control && (async (task, op, text) => (controls.push(text === undefined ? [task.id, task.threadId, task.turnId, op] : [task.id, op, text]), control(task, op, text))),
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

describe("CallSession follow-ups to the running task", () => {
  async function working(answer: "applied" | "changed" | "unknown") {
    const time = manualClock();
    const steers: unknown[] = [];
    const sent: string[] = [];
    const s = new CallSession({
      clock: time.clock,
      recognize: async () => ({ ok: true, text: "" }),
      submit: async (text) => (sent.push(text), { kind: "sent", taskId: "t1", queued: false }),
      inspect: async () => ({ status: "running", consumed: true, threadId: "th1", turnId: "tu1" }),
      newRequestId: () => "req-1",
      control: async (_task, op, text) => (steers.push([op, text]), answer),
    });
    s.handleText("整理周报");
    await time.advance(1500);
    await time.advance(550);
    return { s, time, steers, sent };
  }

  it.each([
    { answer: "applied", notice: "call.added", pending: "" },
    // Not applied: offered again.
    { answer: "changed", notice: "call.controlExpired", pending: "只看本周" },
    // Not known: dropped rather than risk adding it twice.
    { answer: "unknown", notice: "call.controlUnknown", pending: "" },
  ] as const)("an addition answered $answer reads $notice", async ({ answer, notice, pending }) => {
    const { s, time, steers, sent } = await working(answer);
    s.handleText("只看本周");
    expect(s.snapshot().notice).toBe("call.willAppend");
    await time.advance(1500);
    expect(steers).toEqual([["steer", "只看本周"]]);
    expect(sent).toEqual(["整理周报"]);
    expect(s.snapshot()).toMatchObject({ notice, pending });
  });

  it("an addition over 1 200 characters goes as a task of its own, queued behind the running one", async () => {
    const { s, time, steers, sent } = await working("applied");
    const long = "查".repeat(1201);
    s.handleText(long);
    expect(s.snapshot().notice).toBe("call.willQueue");
    await time.advance(1500);
    expect(steers).toEqual([]);
    expect(sent).toEqual(["整理周报", long]);
  });

  it("a Hub that takes no tasks from calls keeps the text for the chat", async () => {
    const { s, time } = session({ kind: "legacy" });
    s.handleText("整理周报");
    await time.advance(1500);
    expect(s.snapshot()).toMatchObject({ notice: "call.legacy", pending: "整理周报", task: null });
  });
});

describe("CallSession on a realtime voice model", () => {
  // A frame of constant magnitude has that RMS exactly.
  const frames = (count: number, level: number) => Int16Array.from({ length: count * 320 }, (_, i) => (i % 2 ? level : -level));

  function modelCall(submit: SubmitResult = { kind: "sent", taskId: "t1", queued: false }, states: TaskState[] = [], control?: CallDeps["control"]) {
    const time = manualClock();
    const sent: string[] = [];
    const model: string[] = [];
    let appended = 0;
    let lost = 0;
    const deps: CallDeps = {
      clock: time.clock,
      recognize: async () => {
        throw new Error("the model hears the caller itself");
      },
      submit: async (text) => {
        sent.push(text);
        return submit;
      },
      inspect: async () => states.shift() ?? null,
      newRequestId: () => "req-1",
      onLost: () => lost++,
      control,
      model: {
        begin: () => model.push("begin"),
        append: (f) => (appended += f.length),
        commit: () => model.push("commit"),
        announce: (key) => model.push(`say:${key}`),
        setMuted: (m) => model.push(m ? "mute" : "unmute"),
      },
    };
    const s = new CallSession(deps);
    return { s, time, sent, model, appended: () => appended, lost: () => lost };
  }

  it("greets on the first audio, streams an utterance to the model and commits it at its end", () => {
    const { s, model, appended } = modelCall();
    s.pushAudio(frames(3, 0), 16000);
    expect(model).toEqual(["say:call.grokWelcome"]);
    s.pushAudio(frames(10, 1500), 16000);
    s.pushAudio(frames(26, 0), 16000);
    expect(model).toEqual(["say:call.grokWelcome", "begin", "commit"]);
    // The kept frames before the start went too.
    expect(appended()).toBeGreaterThanOrEqual(10 * 320);
    expect(s.snapshot().input).toBe("listening");
  });

  it("a drafted instruction waits for a tap, however long", async () => {
    const { s, time, sent } = modelCall();
    s.pushAudio(frames(1, 0), 16000);
    expect(s.draftFromModel("请帮我看一下日志")).toEqual({ status: "awaiting_tap", action: "call.send" });
    for (let i = 0; i < 4; i++) {
      s.pushAudio(frames(1, 0), 16000);
      await time.advance(1000);
    }
    expect(sent).toEqual([]);
    expect(s.snapshot().pending).toBe("请帮我看一下日志");
    // A second draft replaces the one under review and says so.
    expect(s.draftFromModel("查一下进度")).toEqual({ status: "review_open", action: "call.send" });
    // "确认发送" heard is the model's business, not a confirmation.
    s.heardByModel("确认发送。");
    await time.advance(0);
    expect(sent).toEqual([]);
    s.sendNow();
    await time.advance(0);
    expect(sent).toEqual(["查一下进度"]);
  });

  it.each([
    { name: "while the stop review is open", setup: (s: CallSession) => (s.canStop = () => true, s.openStopReview()), answer: { status: "unavailable", held: false } },
    { name: "over 4 000 characters", text: "查".repeat(4001), answer: { status: "unavailable" } },
  ])("a draft is refused $name", ({ setup, text, answer }) => {
    const { s } = modelCall();
    setup?.(s);
    expect(s.draftFromModel(text ?? "查一下日志")).toEqual(answer);
    expect(s.snapshot().pending).toBe("");
  });

  it("a draft is held while the last task's delivery is uncertain, and the task reads as unconfirmed", async () => {
    const { s, time } = modelCall({ kind: "uncertain", taskId: null });
    expect(s.taskForModel()).toEqual({ status: "none" });
    s.draftFromModel("查一下日志");
    s.sendNow();
    await time.advance(0);
    expect(s.taskForModel()).toEqual({ status: "unconfirmed" });
    expect(s.draftFromModel("再查一次")).toEqual({ status: "unavailable", held: true });
  });

  it.each([
    { name: "cannot be steered, it is refused and kept", turn: {}, control: undefined, sent: 1, notice: "call.followUpBlocked", pending: "再看一下错误日志" },
    { name: "can be steered, it is added to the running turn", turn: { threadId: "th1", turnId: "tu1" }, control: async () => "applied" as const, sent: 1, notice: "call.added", pending: "" },
  ])("a follow-up to the running task that $name", async ({ turn, control, sent: count, notice, pending }) => {
    const { s, time, sent } = modelCall(undefined, [{ status: "running", consumed: true, ...turn }], control);
    s.draftFromModel("查一下日志");
    s.sendNow();
    await time.advance(0);
    await time.advance(600);
    expect(s.snapshot().task?.delivery).toBe("working");
    s.draftFromModel("再看一下错误日志");
    expect(s.snapshot().followUp).toBe("t1");
    s.sendNow();
    await time.advance(0);
    expect(sent.length).toBe(count);
    expect(s.snapshot()).toMatchObject({ notice, pending, followUp: pending ? "t1" : null });
  });

  it("a draft after the task finished is no follow-up and goes out as a task of its own", async () => {
    const { s, time, sent } = modelCall(undefined, [{ status: "completed", result: "好了" }]);
    s.draftFromModel("查一下日志");
    s.sendNow();
    await time.advance(0);
    await time.advance(600);
    s.draftFromModel("再查一下配置");
    expect(s.snapshot().followUp).toBeNull();
    s.sendNow();
    await time.advance(0);
    expect(sent).toEqual(["查一下日志", "再查一下配置"]);
  });

  it("a finished task is announced, not read out, and the task reads as its delivery", async () => {
    const { s, time, model } = modelCall(undefined, [{ status: "completed", result: "日志一切正常。" }]);
    s.draftFromModel("查一下日志");
    s.sendNow();
    await time.advance(0);
    expect(s.taskForModel()).toEqual({ status: "delivery", delivery: "submitted" });
    await time.advance(600);
    expect(s.taskForModel()).toEqual({ status: "delivery", delivery: "reply" });
    expect(model).toContain("say:call.task.finished");
  });

  it("hearing “挂断” ends the call, and muting reaches the model", () => {
    const { s, model } = modelCall();
    s.setQuiet(true);
    expect(model).toEqual(["mute"]);
    s.heardByModel("挂断");
    expect(s.snapshot().ended).toBe(true);
  });

  it("5 s without any audio ends the call as lost, keeping the draft", async () => {
    const { s, time, lost } = modelCall();
    s.pushAudio(frames(1, 0), 16000);
    s.draftFromModel("查一下日志");
    for (let i = 0; i < 4; i++) await time.advance(1000);
    expect(lost()).toBe(0);
    // Checked once a second, so it is noticed within the next second.
    for (let i = 0; i < 2; i++) await time.advance(1000);
    expect(lost()).toBe(1);
    expect(s.snapshot()).toMatchObject({ ended: true, pending: "查一下日志" });
  });
});

describe("CallSession retake", () => {
  it("the next words replace the pending text, and nothing is sent while retaking", async () => {
    const { s, time, sent } = session();
    s.handleText("整理周报");
    s.retakePending();
    expect(s.snapshot()).toMatchObject({ retake: "整理周报", sendAt: false });
    await time.advance(3000);
    expect(sent).toEqual([]);
    s.sendNow();
    await time.advance(0);
    expect(sent).toEqual([]);
    s.handleText("整理上周的周报");
    expect(s.snapshot()).toMatchObject({ retake: null, pending: "整理上周的周报", sendAt: true });
    await time.advance(1500);
    expect(sent).toEqual(["整理上周的周报"]);
  });

  it.each([
    { name: "a tap on cancel", cancel: (s: CallSession) => s.cancelRetake() },
    { name: "“取消” heard", cancel: (s: CallSession) => s.handleText("取消") },
  ])("$name keeps the original and restarts the grace time", async ({ cancel }) => {
    const { s, time, sent } = session();
    s.handleText("整理周报");
    s.retakePending();
    cancel(s);
    expect(s.snapshot()).toMatchObject({ retake: null, pending: "整理周报", sendAt: true });
    await time.advance(1500);
    expect(sent).toEqual(["整理周报"]);
  });
});

describe("sendReceipt", () => {
  const call = { alias: "writer", nodeId: "n1", networkId: "net" };
  const to = (over: Record<string, unknown> = {}) => ({ alias: "writer", to_node_id: "n1", network_id: "net", ...over });
  it.each([
    { name: "the call's own recipient", reply: { task_id: "t1", actual_to: to() }, want: { kind: "sent", taskId: "t1", queued: false } },
    { name: "kept for an offline agent", reply: { task_id: "t1", queued: true, actual_to: to() }, want: { kind: "sent", taskId: "t1", queued: true } },
    { name: "a recipient the Hub did not name", reply: { task_id: "t1" }, want: { kind: "sent", taskId: "t1", queued: false } },
    { name: "another node", reply: { task_id: "t1", actual_to: to({ to_node_id: "n2" }) }, want: { kind: "uncertain", taskId: "t1" } },
    { name: "another alias", reply: { task_id: "t1", actual_to: to({ alias: "reader" }) }, want: { kind: "uncertain", taskId: "t1" } },
    { name: "another network", reply: { task_id: "t1", actual_to: to({ network_id: "other" }) }, want: { kind: "uncertain", taskId: "t1" } },
    { name: "no task id", reply: { actual_to: to() }, want: { kind: "uncertain", taskId: null } },
  ])("$name", ({ reply, want }) => {
    expect(sendReceipt(reply, call)).toEqual(want);
  });
});

describe("how long the hang-up notice stays", () => {
  it.each([
    ["call.outcome.reply", false, 10_000],
    ["call.outcome.reply", true, 4000],
    ["call.outcome.working", false, 4000],
    ["call.outcome.unverified", false, 4000],
    ["chat.call.busy", false, 4000],
  ])("%s with the reply row marked %s: %i ms", (key, marked, ms) => {
    expect(outcomeNoticeMs(key, marked)).toBe(ms);
  });
});
