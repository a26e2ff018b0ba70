import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { correctedScrollTop, isAtBottom, nearOldestEnd, nextPaintCount, staysAtNewest, type AnchorInput, type PaintState } from "./listPerf";
import { readPositionAction, type ReadPosition } from "./readAck";
import { chatRowView } from "./rowView";

describe("nextPaintCount", () => {
  const state = (s: Partial<PaintState>): PaintState => ({ painted: 8, total: 100, paintedHeight: 400, fromBottom: 0, viewportHeight: 600, ...s });
  it.each([
    { name: "first slice before any layout", s: { painted: 0, viewportHeight: 0 }, want: 8 },
    { name: "a short conversation paints whole", s: { painted: 0, total: 5 }, want: 5 },
    { name: "grows by a slice while under seven screens", s: { paintedHeight: 4100 }, want: 14 },
    { name: "stops at seven screens above the bottom", s: { painted: 60, paintedHeight: 4200 }, want: 60 },
    { name: "scrolled up, the window follows the view", s: { painted: 60, paintedHeight: 4200, fromBottom: 1000 }, want: 66 },
    { name: "never past the rows there are", s: { painted: 98, paintedHeight: 10 }, want: 100 },
    { name: "rows removed below what was painted", s: { painted: 40, total: 12 }, want: 12 },
  ])("$name", ({ s, want }) => {
    expect(nextPaintCount(state(s))).toBe(want);
  });
});

describe("list position", () => {
  it.each([
    { top: 1400, height: 2000, client: 600, bottom: true },
    { top: 1380, height: 2000, client: 600, bottom: true },
    { top: 1300, height: 2000, client: 600, bottom: false },
    // Content shorter than the view is always at the bottom.
    { top: 0, height: 300, client: 600, bottom: true },
  ])("scrollTop $top of $height in $client: at bottom $bottom", ({ top, height, client, bottom }) => {
    expect(isAtBottom(top, height, client)).toBe(bottom);
  });

  // The case seen in a sent conversation: a row is replaced (the top clamps
  // from 123 to 44), and before that scroll event arrives a notice takes 64
  // pixels of the view.
  it.each([
    { name: "a scroll the engine made while a notice took room", was: true, before: [123, 718, 595], now: [44, 639, 531], moved: false, want: true },
    { name: "the reader's own scroll up with the sizes changing", was: true, before: [123, 718, 595], now: [44, 639, 531], moved: true, want: false },
    { name: "a scroll up with nothing resized is the reader's", was: true, before: [123, 718, 595], now: [40, 718, 595], moved: false, want: false },
    { name: "a reader above the bottom is not pulled down by a resize", was: false, before: [40, 718, 595], now: [40, 800, 595], moved: false, want: false },
    { name: "reaching the bottom again follows new rows", was: false, before: [40, 718, 595], now: [110, 718, 595], moved: true, want: true },
  ])("$name", ({ was, before, now, moved, want }) => {
    const view = ([scrollTop, scrollHeight, clientHeight]: number[]) => ({ scrollTop, scrollHeight, clientHeight });
    expect(staysAtNewest(was, view(before), view(now), moved)).toBe(want);
  });

  it("asks for older rows within a fifth of the view from the oldest end", () => {
    expect([0, 120, 121].map((top) => nearOldestEnd(top, 600))).toEqual([true, true, false]);
  });
});

describe("correctedScrollTop", () => {
  const input = (a: Partial<AnchorInput>): AnchorInput => ({
    stuckToBottom: false,
    scrollTop: 500,
    scrollHeight: 3000,
    clientHeight: 600,
    anchorBefore: 0,
    anchorAfter: 0,
    ...a,
  });
  it.each([
    { name: "at the bottom a new reply is followed", a: { stuckToBottom: true, scrollTop: 2200 }, want: 2400 },
    { name: "at the bottom and already there", a: { stuckToBottom: true, scrollTop: 2400 }, want: null },
    { name: "older rows merged above keep the view on its row", a: { anchorBefore: 0, anchorAfter: 900 }, want: 1400 },
    { name: "scrolled up, a reply below moves nothing", a: { anchorBefore: 40, anchorAfter: 40 }, want: null },
    { name: "a replaced conversation has no anchor", a: { anchorAfter: null }, want: null },
  ])("$name", ({ a, want }) => {
    expect(correctedScrollTop(input(a))).toBe(want);
  });
});

describe("chatRowView", () => {
  const alias = "writer";
  it.each<{ name: string; row: ChatRow; user?: string; want: Record<string, unknown> }>([
    { name: "own task with its answer", row: { task_id: "t1", from_name: "ann", content: "hi", result: "hello" }, want: { kind: "own", state: "hub", question: "hi", answer: "hello" } },
    { name: "own row before the user name is known", row: { task_id: "t1", from_name: "someone", content: "hi" }, user: "我", want: { kind: "own" } },
    { name: "answer without a question is the agent's", row: { task_id: "t1", from_name: "ann", content: "", reply: "note" }, want: { kind: "agent", answer: "note" } },
    {
      name: "proactive row keeps its severity",
      row: { task_id: "m1", from_name: alias, to_name: "ann", result: "**disk**", _proactive: true, _severity: "Warning" },
      want: { kind: "proactive", severity: "warning", author: null },
    },
    { name: "proactive row with an unknown severity reads as info", row: { task_id: "m1", _proactive: true, _severity: "loud" }, want: { severity: "info" } },
    { name: "the agent's own send to a peer", row: { task_id: "t2", from_name: alias, to_name: "critic", content: "review" }, want: { kind: "outgoing", author: "writer → critic" } },
    { name: "a node's message to the agent", row: { task_id: "t3", from_name: "ops", from_node_id: "n-7", content: "restart" }, want: { kind: "foreign", author: "ops" } },
    { name: "pending local send", row: { _localId: "dreq_1", content: "x", _pending: true, _retrying: true }, want: { kind: "own", state: "pending", retrying: true, canResend: false } },
    {
      name: "failed with a retryable reason",
      row: { _localId: "dreq_1", content: "x", _failed: true, _failReason: "timeout" },
      want: { state: "failed", canResend: true, failReason: "timeout" },
    },
    { name: "failed unauthorized cannot be resent", row: { _localId: "dreq_1", content: "x", _failed: true, _failReason: "unauthorized" }, want: { canResend: false } },
    { name: "failed without a reason", row: { _localId: "dreq_1", content: "x", _failed: true }, want: { canResend: true, failReason: "none" } },
    { name: "restored without its images", row: { _localId: "dreq_1", content: "x", _failed: true, _restoredNoImage: true }, want: { restoredTextOnly: true } },
  ])("$name", ({ row, user, want }) => {
    expect(chatRowView(row, alias, user ?? "ann")).toMatchObject(want);
  });
});

describe("readPositionAction", () => {
  const pos = (p: Partial<ReadPosition>): ReadPosition => ({ fullyLoaded: true, atNewest: true, newestKey: "t9", ackedKey: null, hubCountsByAgent: true, ...p });
  it.each([
    { name: "nothing before both sources answered", p: { fullyLoaded: false }, want: { kind: "wait" } },
    { name: "scrolled up nothing counts as read", p: { atNewest: false }, want: { kind: "away" } },
    { name: "arriving at the newest row tells the Hub", p: {}, want: { kind: "read", ackHub: true } },
    { name: "the same newest row is told once", p: { ackedKey: "t9" }, want: { kind: "read", ackHub: false } },
    { name: "a newer row at the bottom is told again", p: { ackedKey: "t8" }, want: { kind: "read", ackHub: true } },
    { name: "a Hub without counts per agent is not told", p: { hubCountsByAgent: false }, want: { kind: "read", ackHub: false } },
    { name: "an empty conversation has nothing to tell", p: { newestKey: "" }, want: { kind: "read", ackHub: false } },
  ])("$name", ({ p, want }) => {
    expect(readPositionAction(pos(p))).toEqual(want);
  });
});
