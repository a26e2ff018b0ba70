import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { interruptThenConfirm, type InterruptDeps } from "./interruptConfirm";
import { planComposerSend, type ComposerInput } from "./sendPlan";
import { steerAckIn, steerExcerpt, steerThenConfirm } from "./steerConfirm";
import { NO_TURN, turnStateOf } from "./turn";

const working = turnStateOf({ status: "Working", turn_steer_capable: true, turn_interrupt_capable: true });
const idle = { ...working, status: "online" };
const input = (over: Partial<ComposerInput>): ComposerInput => ({ text: "hello", attachmentNames: [], mode: "normal", turn: NO_TURN, injecting: false, ...over });

describe("what pressing send does", () => {
  it.each<[string, Partial<ComposerInput>, ReturnType<typeof planComposerSend>]>([
    ["blank text sends nothing", { text: "  " }, { kind: "nothing" }],
    ["attachments alone go out under their names", { text: "", attachmentNames: ["a.png", "b.pdf"] }, { kind: "send", content: "[附件] a.png、b.pdf" }],
    ["/btw alone asks for a question", { text: " /btw " }, { kind: "sideQuestionEmpty" }],
    ["/btw with a question opens the side question", { text: "/btw where is the log?", mode: "inject", turn: working }, { kind: "sideQuestion", question: "where is the log?" }],
    ["an escaped /btw is ordinary text", { text: "\\/btw hello" }, { kind: "send", content: "/btw hello" }],
    ["inject into a running turn that takes it", { mode: "inject", turn: working }, { kind: "inject", text: "hello" }],
    ["inject with attachments is refused", { mode: "inject", turn: working, attachmentNames: ["a.png"] }, { kind: "refused", key: "chat.inject.attachments" }],
    ["inject when the turn has ended", { mode: "inject", turn: idle }, { kind: "refused", key: "chat.inject.missed" }],
    ["inject where the runtime cannot steer", { mode: "inject", turn: { ...working, steer: false } }, { kind: "refused", key: "chat.inject.missed" }],
    ["a second inject while one waits", { mode: "inject", turn: working, injecting: true }, { kind: "refused", key: "chat.inject.missed" }],
    ["interrupt then send a running turn", { mode: "interrupt", turn: working }, { kind: "interruptThenSend", content: "hello" }],
    ["interrupt with nothing running just sends", { mode: "interrupt", turn: idle }, { kind: "send", content: "hello" }],
    ["interrupt where the runtime cannot", { mode: "interrupt", turn: { ...working, interrupt: false } }, { kind: "refused", key: "chat.steer.unsupported" }],
  ])("%s", (_name, over, plan) => {
    expect(planComposerSend(input(over))).toEqual(plan);
  });
});

const SENT = Date.parse("2025-01-05T03:04:05Z");
const row = (over: Partial<ChatRow>): ChatRow => ({ task_id: "t", from_name: "ann", to_name: "bot", created_at: "2025-01-05 03:04:06", ...over });

describe("the node's answer to an inject", () => {
  it.each<[string, ChatRow[], ReturnType<typeof steerAckIn>]>([
    ["delivered", [row({ result: 'steer {"ok": true, "delivered": "steer"}' })], { kind: "delivered" }],
    ["missed, from the agent's own row", [row({ from_name: "bot", to_name: "ann", content: 'steer{"ok":true,"delivered":"missed"}' })], { kind: "missed" }],
    ["failed with its reason", [row({ result: 'steer {"ok": false, "delivered": "failed", "reason": "turn \\"gone\\" {x}"}' })], { kind: "failed", reason: 'turn "gone" {x}' }],
    ["delivered without ok is no answer", [row({ result: 'steer {"delivered": "steer"}' })], null],
    ["an answer older than the send", [row({ result: 'steer {"ok": true, "delivered": "steer"}', created_at: "2025-01-05 03:03:00" })], null],
    ["an answer of the send's own second counts", [row({ result: 'steer {"ok": true, "delivered": "steer"}', created_at: "2025-01-05 03:04:05" })], { kind: "delivered" }],
    ["someone else's row mentioning steer in its content", [row({ content: 'steer {"ok": true, "delivered": "steer"}' })], null],
    ["broken JSON", [row({ result: 'steer {"ok": true, "delivered": ' })], null],
  ])("%s", (_name, rows, verdict) => {
    expect(steerAckIn(rows, "bot", SENT + 500)).toEqual(verdict);
  });

  it("waits for the answer within the window, else it is unconfirmed", async () => {
    let now = SENT;
    const sleep = async (ms: number) => {
      now += ms;
    };
    let rows: ChatRow[] = [];
    const late = steerThenConfirm({ steer: async () => ({ ok: true }), rows: () => rows, alias: "bot", now: () => now, sleep });
    expect(await late).toEqual({ kind: "unconfirmed" });
    expect(now - SENT).toBe(10_000);
    now = SENT;
    let polls = 0;
    const found = await steerThenConfirm({
      steer: async () => ({ ok: true }),
      rows: () => {
        if (++polls === 3) rows = [row({ result: 'steer {"ok": true, "delivered": "steer"}' })];
        return rows;
      },
      alias: "bot",
      now: () => now,
      sleep,
    });
    expect(found).toEqual({ kind: "delivered" });
    expect(now - SENT).toBe(3000);
    expect(await steerThenConfirm({ steer: async () => ({ ok: false, error: "no" }), rows: () => [], alias: "bot", now: () => now, sleep })).toEqual({ kind: "requestFailed", error: "no" });
  });

  it("quotes the first 30 characters", () => {
    expect(steerExcerpt("短")).toBe("短");
    expect(steerExcerpt("字".repeat(31))).toBe("字".repeat(30) + "…");
  });
});

describe("interrupt then send", () => {
  function run(statuses: string[], over: Partial<InterruptDeps> = {}, rowsAt: (poll: number) => ChatRow[] = () => []) {
    let now = SENT;
    let poll = 0;
    const acked: number[] = [];
    const deps: InterruptDeps = {
      interrupt: async () => ({ ok: true, payload: { ok: true, control: "interrupt" } }),
      readStatus: async () => statuses[Math.min(poll, statuses.length - 1)],
      rows: () => rowsAt(poll),
      onReplyAcked: () => acked.push(now - SENT),
      now: () => now,
      sleep: async (ms) => {
        now += ms;
        poll++;
      },
      ...over,
    };
    return interruptThenConfirm(deps).then((r) => ({ ...r, after: now - SENT, acked }));
  }

  it.each<[string, string[], Partial<InterruptDeps>, string, number]>([
    ["the session leaves its running status", ["working", "working", "idle"], {}, "confirmed", 2000],
    ["a session that never ran and never stops", ["online"], {}, "unconfirmed", 8000],
    ["still running when the window ends", ["busy"], {}, "unconfirmed", 8000],
    ["the interrupt's own answer", ["working"], { interrupt: async () => ({ ok: true, payload: { interrupted: true } }) }, "confirmed", 0],
    ["a Hub that cannot interrupt", ["working"], { interrupt: async () => ({ ok: false, unsupported: true, error: "x" }) }, "unsupported", 0],
    ["a refused interrupt", ["working"], { interrupt: async () => ({ ok: false, unsupported: false, error: "x" }) }, "failed", 0],
    ["a turn that starts running later becomes the baseline", ["online", "running", "idle"], {}, "confirmed", 2000],
  ])("%s", async (_name, statuses, over, verdict, after) => {
    const result = await run(statuses, over);
    expect([result.verdict, result.after]).toEqual([verdict, after]);
  });

  it("the node's stop reply extends the wait to the exit grace and a stopped session then confirms", async () => {
    const proof = row({ task_id: "stop", from_name: "bot", to_name: "ann", content: 'interrupt {"ok": true, "interrupted": true}' });
    const statuses = ["online", ...Array(12).fill("online"), "idle"];
    const result = await run(statuses, {}, (poll) => (poll >= 2 ? [proof] : []));
    expect(result.acked).toEqual([2000]);
    expect([result.verdict, result.after]).toEqual(["confirmed", 3000]);
    // A stop reply that was there before the interrupt proves nothing.
    const old = await run(["online"], {}, () => [proof]);
    expect([old.verdict, old.acked]).toEqual(["unconfirmed", []]);
  });
});
