import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import type { LocalIpcEvent } from "#/local/ipc";
import { MemoryStore } from "#/platform/storage";
import type { TaskStageEvent } from "#/hub/streams/taskStage";
import { createProcessEventBatcher } from "./batcher";
import { turnCapabilities } from "./capabilities";
import { shownText } from "./display";
import { activateChatProcessScope, clearAllChatProcessHistory, processIndexKey, resolveRowProcessTurn, saveProcessTurnHistory, setProcessIndexStorage } from "./history";
import { interruptThenConfirm, type InterruptReply } from "./interrupt";
import { buildRemoteProcessTurn, clearRemoteTaskStageSteps, recordRemoteTaskStageStep } from "./remote";
import { describeProcessControlDegrade, isStopSuppressed, resolveProcessStopRoute } from "./stop";
import { formatCompletedSummary, formatRunningSummary, formatStepDuration, processActivityRows } from "./summary";
import { boundOutput, keepTail, sliceStdoutTail } from "./textBounds";
import { createEmptyProcessTurn, finalizeProcessTurn, reduceLocalIpcEvent, type ProcessTurn } from "./turn";

beforeAll(() => setLanguagePreference("zh"));
afterAll(() => setLanguagePreference("system"));

const T0 = Date.parse("2026-03-10T10:00:00Z");
let seq = 0;
const ev = (kind: LocalIpcEvent["kind"], data: Record<string, unknown> = {}, ms = ++seq * 100): LocalIpcEvent => ({ seq, ts: new Date(T0 + ms).toISOString(), taskId: "t1", kind, data });
const run = (...events: LocalIpcEvent[]): ProcessTurn => events.reduce((turn, e) => reduceLocalIpcEvent(turn, e, { runtime: "Codex" }), createEmptyProcessTurn("t1", T0, "Codex"));
const labels = (turn: ProcessTurn) => turn.steps.map((s) => `${s.kind}:${s.status}:${shownText(s.label)}`);

describe("local process events", () => {
  it("a whole turn in node order", () => {
    const turn = run(
      ev("phase", { phase: "starting" }),
      ev("phase", { phase: "thinking" }),
      ev("thinking", { text: "Looking" }),
      ev("thinking", { delta: " closer" }),
      ev("tool_start", { tool: "read_file", call_id: "c1", args: { file_path: "/w/src/app.ts" } }),
      ev("tool_start", { tool: "shell", call_id: "c2", args: { command: "npx vitest run" } }),
      ev("stdout", { text: "ok 1\n" }),
      ev("stdout", { chunk: "ok 2\n" }),
      ev("tool_end", { call_id: "c1", ok: true, duration_ms: 12 }),
      ev("tool_end", { call_id: "c2", error: "exit 1" }),
      ev("text_delta", { text: "Done." }),
    );
    expect(labels(turn)).toEqual([
      "stage:done:正在启动 Codex",
      "stage:done:正在思考…",
      "thinking:done:思考过程",
      "tool:done:读取文件 app.ts",
      "tool:error:运行测试",
      "stdout:done:命令输出",
    ]);
    expect(turn.steps[2].detail).toBe("Looking closer");
    expect(turn.steps[3].durationMs).toBe(12);
    expect(turn.steps[5].detail).toBe("ok 1\nok 2\n");
    expect([turn.streamedText, shownText(turn.headline)]).toEqual(["Done.", "正在回复…"]);
    const done = reduceLocalIpcEvent(turn, ev("turn_state", { state: "idle" }));
    expect([done.status, shownText(done.headline), done.durationMs]).toEqual(["completed", "已完成", 1200]);
  });

  it("a tool_end without its start still adds a finished step; a repeated phase adds none", () => {
    const turn = run(ev("phase", { phase: "thinking" }), ev("phase", { state: "thinking" }), ev("tool_end", { tool: "grep", ok: true }));
    expect(labels(turn)).toEqual(["stage:running:正在思考…", "tool:done:搜索代码"]);
  });

  it.each([
    ["failed", "failed", "处理失败"],
    ["error", "failed", "处理失败"],
    ["stopped", "interrupted", "已停止"],
    ["cancelled", "interrupted", "已停止"],
    ["completed", "completed", "已完成"],
  ])("turn_state %s finishes the turn as %s", (state, status, headline) => {
    const turn = reduceLocalIpcEvent(run(ev("tool_start", { tool: "edit", path: "a.ts" })), ev("turn_state", { state }));
    expect([turn.status, shownText(turn.headline), turn.steps[0].status]).toEqual([status, headline, status === "failed" ? "error" : "done"]);
    expect(shownText(turn.steps[0].label)).toBe("编辑文件 a.ts");
  });

  it("keeps running on started, working and running", () => {
    for (const state of ["started", "working", "running"]) expect(reduceLocalIpcEvent(run(), ev("turn_state", { state })).status).toBe("running");
  });

  it("one dropped notice with the total; jargon never shown", () => {
    const turn = run(ev("dropped", { count: 3 }), ev("dropped", {}), ev("tool_start", { tool: "tool_start helper" }));
    expect(turn.droppedCount).toBe(4);
    expect(labels(turn)).toEqual(["notice:done:部分高频过程输出已自动精简（省略 4 条）", "tool:running:正在调用 helper"]);
  });

  it.each([
    ["read_file", { path: "/a/b/" + "x".repeat(49) + ".ts" }, "正在读取文件 " + "x".repeat(45) + "…"],
    ["default_api:write_file", { file: "notes.md" }, "正在编辑文件 notes.md"],
    ["bash", { args: { command: "python3 tools/gen.py --all" } }, "正在运行脚本 gen.py"],
    ["bash", { args: { command: "python3 rotate_token.py" } }, "正在运行脚本"],
    ["bash", { args: { command: "ls" } }, "正在执行命令"],
    ["shell", {}, "正在运行命令"],
    ["glob", {}, "正在搜索代码"],
    ["web_fetch", { url: "https://x.example/a" }, "正在查询资料"],
    ["mcp_hub_send_message", {}, "正在发送消息"],
    ["mcp_srv_lookup.weather", { path: "city.json" }, "正在调用 lookup weather（city.json）"],
    ["a".repeat(40), {}, "正在执行工具"],
  ])("tool label of %s", (tool, data, label) => {
    expect(shownText(run(ev("tool_start", { tool, ...data })).steps[0].label)).toBe(label);
  });

  it("finishing drops ephemeral steps and ends running ones", () => {
    const turn = run(ev("tool_start", { tool: "read", path: "a" }));
    const withEphemeral = { ...turn, steps: [...turn.steps, { ...turn.steps[0], id: "e", ephemeral: true }] };
    const done = finalizeProcessTurn(withEphemeral, "interrupted", T0 + 5000);
    expect(done.steps.map((s) => [s.id.startsWith("ipc"), s.status])).toEqual([[true, "done"]]);
  });
});

describe("text bounds", () => {
  it("keeps the last 8 000 thinking units with a mark, never half an emoji", () => {
    const turn = run(ev("thinking", { text: "x" + "y".repeat(8000) }));
    expect(turn.steps[0].detail).toBe("…\n" + "y".repeat(8000));
    expect(keepTail("😀" + "z".repeat(3), 4)).toBe("…\nzzz");
  });

  it("keeps the last 200 output lines, then 12 000 units", () => {
    const lines = Array.from({ length: 201 }, (_, i) => `line ${i}`).join("\n") + "\n";
    const kept = boundOutput(lines, 200, 12_000);
    expect(kept.startsWith("…\nline 1\n")).toBe(true);
    expect(sliceStdoutTail(kept, 6)).toEqual({ lines: ["line 195", "line 196", "line 197", "line 198", "line 199", "line 200"], total: 200 });
    expect(boundOutput("q".repeat(12_001), 200, 12_000)).toBe("…\n" + "q".repeat(12_000));
  });
});

describe("batcher", () => {
  afterEach(() => vi.useRealTimers());
  it("delivers after one frame, turn_state at once and in order, the rest on flush", () => {
    vi.useFakeTimers();
    const batches: string[][] = [];
    const b = createProcessEventBatcher((events) => batches.push(events.map((e) => e.kind)));
    b.push(ev("phase"));
    b.push(ev("thinking"));
    vi.advanceTimersByTime(59);
    expect(batches).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(batches).toEqual([["phase", "thinking"]]);
    b.push(ev("stdout"));
    b.push(ev("turn_state"));
    expect(batches[1]).toEqual(["stdout", "turn_state"]);
    b.push(ev("text_delta"));
    b.flushNow();
    b.dispose();
    b.push(ev("phase"));
    vi.advanceTimersByTime(100);
    expect(batches).toEqual([["phase", "thinking"], ["stdout", "turn_state"], ["text_delta"]]);
  });
});

describe("turn capabilities", () => {
  const opencode = (version: string, extra: Record<string, unknown> = {}) => turnCapabilities({ runtime: "opencode-cli", generation: "v2", mode: "copresence", node_version: version, ...extra });
  it.each([
    ["2.5.0", true, true],
    ["v2.5.0-preview.206", false, false],
    ["v2.5.0-preview.207", true, false],
    ["v2.5.0-preview.210", true, true],
    ["2.5.1-preview.1", true, true],
    ["2.4.99", false, false],
    ["garbage", false, false],
  ] as const)("%s", (version, interrupt, steer) => {
    expect(opencode(version)).toEqual({ interrupt, steer });
  });
  it("explicit flags win; the build commit allows steering; other runtimes need flags", () => {
    expect(opencode("2.4.0", { build_commit: "4e2f1a78abc" })).toEqual({ interrupt: false, steer: true });
    expect(opencode("9.0.0", { turn_interrupt_capable: false })).toEqual({ interrupt: false, steer: true });
    expect(turnCapabilities({ runtime: "codex", node_version: "9.0.0" })).toEqual({ interrupt: false, steer: false });
    expect(turnCapabilities({ runtime: "codex", config_snapshot: { turn_interrupt_capable: true } })).toEqual({ interrupt: true, steer: false });
  });
});

describe("Hub interrupt confirmation", () => {
  const harness = (replies: { statuses: string[]; reply: InterruptReply; proofAt?: number | null; settled?: boolean }) => {
    let now = 0;
    const statuses = [...replies.statuses];
    const calls = { status: 0, acked: 0 };
    return {
      calls,
      run: (extra: Record<string, unknown> = {}) =>
        interruptThenConfirm({
          interrupt: async () => replies.reply,
          readStatus: async () => {
            calls.status++;
            return statuses.length > 1 ? (statuses.shift() as string) : statuses[0];
          },
          readTaskSettled: async () => replies.settled ?? false,
          readReplyProof: async () => replies.proofAt ?? null,
          onReplyAcked: () => calls.acked++,
          sleep: async (ms) => void (now += ms),
          now: () => now,
          ...extra,
        }),
    };
  };
  it("an acknowledgement with interrupted true confirms without a poll", async () => {
    const h = harness({ statuses: ["working"], reply: { ok: true, payload: { ok: true, interrupted: true } } });
    expect(await h.run()).toEqual({ verdict: "confirmed" });
    expect(h.calls.status).toBe(1);
  });
  it("working then idle confirms; staying busy is unconfirmed", async () => {
    expect((await harness({ statuses: ["working", "working", "idle"], reply: { ok: true, payload: {} } }).run()).verdict).toBe("confirmed");
    expect((await harness({ statuses: ["busy"], reply: { ok: true, payload: {} } }).run()).verdict).toBe("unconfirmed");
  });
  it("a refusal is unsupported or failed", async () => {
    expect((await harness({ statuses: [""], reply: { ok: false, unsupported: true, error: "x" } }).run()).verdict).toBe("unsupported");
    expect((await harness({ statuses: [""], reply: { ok: false, unsupported: false, error: "x" } }).run()).verdict).toBe("failed");
  });
  it("a settled task confirms", async () => {
    expect((await harness({ statuses: ["idle"], reply: { ok: true, payload: {} }, settled: true }).run()).verdict).toBe("confirmed");
  });
  it("a proof older than 15 s is ignored; a fresh one extends to the grace time", async () => {
    const stale = harness({ statuses: ["busy"], reply: { ok: true, payload: {} }, proofAt: -15_001 });
    expect((await stale.run()).verdict).toBe("unconfirmed");
    let polls = 0;
    const fresh = harness({ statuses: ["busy"], reply: { ok: true, payload: {} }, proofAt: 0 });
    const result = await fresh.run({ sleep: async () => void polls++, now: () => polls * 1500 });
    expect([result.verdict, fresh.calls.acked, polls]).toEqual(["confirmed", 1, 14]);
  });
});

describe("stop rules", () => {
  it("the suppression window lasts 15 000 ms for the same task", () => {
    const stop = { taskId: "t1", atMs: 1000 };
    expect([isStopSuppressed(stop, "t1", 15_999), isStopSuppressed(stop, "t1", 16_000), isStopSuppressed(stop, "t2", 2000)]).toEqual([true, false, false]);
  });
  it("routes local first, then the Hub", () => {
    expect(resolveProcessStopRoute({ localServesTurn: true, localConnected: true, hubInterrupt: true })).toBe("local");
    expect(resolveProcessStopRoute({ localServesTurn: true, localConnected: false, hubInterrupt: true })).toBe("hub");
    expect(resolveProcessStopRoute({ localServesTurn: false, localConnected: false, hubInterrupt: false })).toBe("none");
    expect([describeProcessControlDegrade("no_active_turn"), describeProcessControlDegrade("weird")]).toEqual(["chat.process.degrade.noActiveTurn", "chat.process.degrade.other"]);
  });
});

describe("summaries", () => {
  it.each([
    [5_000, "正在思考… · 1 个步骤 · 5s"],
    [65_000, "正在思考… · 1 个步骤 · 1m5s"],
    [120_000, "正在思考… · 1 个步骤 · 2m"],
  ])("running for %i ms", (ms, summary) => {
    expect(shownText(formatRunningSummary(createEmptyProcessTurn("t", 0), ms))).toBe(summary);
  });
  it("names a tool headline by its label", () => {
    const turn = run(ev("tool_start", { tool: "read_file", path: "a.ts" }));
    expect(shownText(formatRunningSummary(turn, turn.startedAtMs + 2000))).toBe("正在读取文件 a.ts · 1 个步骤 · 2s");
  });
  it("finished forms, step durations", () => {
    const turn = run(ev("tool_start", { tool: "read", path: "a" }), ev("tool_end", {}));
    expect(shownText(formatCompletedSummary(finalizeProcessTurn(turn, "completed", T0 + 300)))).toBe("已思考 1 秒 · 1 个步骤");
    expect(shownText(formatCompletedSummary(finalizeProcessTurn(turn, "interrupted", T0 + 4600)))).toBe("已停止 · 5 秒 · 1 个步骤");
    expect([formatStepDuration(999), formatStepDuration(1234), formatStepDuration(12_400)]).toEqual(["999ms", "1.2s", "12s"]);
  });
  it("a running turn shows only its last three steps", () => {
    const turn = run(ev("tool_start", { tool: "read" }), ev("tool_start", { tool: "grep" }), ev("tool_start", { tool: "glob" }), ev("tool_start", { tool: "edit" }));
    expect(processActivityRows(turn).length).toBe(3);
  });
});

describe("remote steps", () => {
  const stage = (fields: Partial<TaskStageEvent>): TaskStageEvent => ({
    task_id: "r1", to: "bot", from: "me", status: "running", started_at: null, runtime_submitted_at: null, consumed_at: null,
    stage_updated_at: null, queue_ahead: null, queueChanged: false, stage: null, detail: null, step_count: null, ...fields,
  });
  afterEach(() => clearRemoteTaskStageSteps());
  it("records tool details, ignores older updates and repeats, and builds the turn with a next-step placeholder", () => {
    recordRemoteTaskStageStep("s", "r1", stage({ stage: "tool", detail: "调用工具: read_file · a.ts", stage_updated_at: "2026-03-10 10:00:02", step_count: 1 }));
    recordRemoteTaskStageStep("s", "r1", stage({ stage: "tool", detail: "调用工具: read_file · a.ts", stage_updated_at: "2026-03-10 10:00:03", step_count: 1 }));
    recordRemoteTaskStageStep("s", "r1", stage({ stage: "thinking", detail: "旧的", stage_updated_at: "2026-03-10 10:00:01", step_count: 5 }));
    recordRemoteTaskStageStep("s", "r1", stage({ stage: "tool", detail: "工具完成：grep src", stage_updated_at: "2026-03-10 10:00:04", step_count: 2 }));
    const turn = buildRemoteProcessTurn({ row: { task_id: "r1", created_at: "2026-03-10 10:00:00" }, stage: "thinking", runtime: "Codex", scope: "s", now: T0 + 5000 });
    expect(labels(turn)).toEqual(["tool:done:读取 a.ts", "tool:done:搜索 src", "stage:running:正在思考下一步…"]);
  });
  it("without recorded steps shows delivery, hand-over and the current stage", () => {
    const turn = buildRemoteProcessTurn({ row: { task_id: "r2", stage: "responding" }, stage: "thinking", runtime: null, scope: "s", now: T0 });
    expect(labels(turn)).toEqual(["stage:done:消息已送达节点", "stage:done:已提交给 AI", "stage:running:正在生成回复…"]);
  });
});

describe("history", () => {
  afterEach(() => {
    clearAllChatProcessHistory();
    setProcessIndexStorage(null);
  });
  it("keeps turns per scope in memory and their ids in the index, which outlives the memory", () => {
    const store = new MemoryStore();
    setProcessIndexStorage(() => store);
    const turn = finalizeProcessTurn(run(ev("tool_start", { tool: "read" })), "completed", T0 + 1000);
    saveProcessTurnHistory("scope", "bot", turn);
    expect(resolveRowProcessTurn({ scope: "scope", alias: "bot", taskId: "t1", live: null })).toBe(turn);
    expect(JSON.parse(store.getItem(processIndexKey("scope", "bot")) ?? "[]")).toEqual(["t1"]);
    activateChatProcessScope("other");
    activateChatProcessScope("scope");
    expect(resolveRowProcessTurn({ scope: "scope", alias: "bot", taskId: "t1", live: null })).toBe("missing");
    expect(resolveRowProcessTurn({ scope: "scope", alias: "bot", taskId: "nope", live: null })).toBeNull();
  });
});
